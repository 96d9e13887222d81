#pragma once
// The loaded plug-in as the renderer uses it: the library opened with dlopen, one instance
// made through its entry point, and the host-side operations the command line asks for -
// programs picked by number or name, parameters set by name, preset files applied and
// captured, parameter and program listings. Everything goes through the instance's
// dispatcher and parameter functions, as a host's would.
//
// Names: a parameter is found by its host name with every blank removed, compared without
// regard to case ("Lkg A->B" answers to "lkga->b"); the parameter that names itself
// "Quantize" or "Noise" (the name follows its value) answers to both.
// One thread at a time.

#include "hosting/PluginInstance.h"
#include "hosting/PluginLibrary.h"
#include "tools/render/core/PresetFile.h"

#include <memory>
#include <string>
#include <vector>

namespace plinkwell::render {

class PluginSession {
public:
    // Loads the library and opens one instance; RenderError when either fails.
    explicit PluginSession(const std::string& libraryPath);
    ~PluginSession();
    PluginSession(const PluginSession&) = delete;
    PluginSession& operator=(const PluginSession&) = delete;

    PluginInstance& instance() { return *plugin; }
    PluginIdentity identity() const;

    // Parameters.
    int parameterCount() const;
    // The index of a parameter by name (see above); UsageError for an unknown name, with
    // the names it may have meant.
    int findParameter(const std::string& name);
    void setParameter(const std::string& name, float value);

    // Programs: "N" selects program N, anything else the first program whose name matches
    // without regard to case. UsageError for a number out of range or an unknown name (with
    // the names it may have meant).
    int findProgram(const std::string& text);
    void selectProgram(const std::string& text);

    // Preset files, applied the way a host restores them: a value list through setParameter
    // and effSetProgramName, a chunk through effSetChunk and then a selection of the current
    // program so that its values take effect. A bank of values is applied program by program
    // and ends on its current program (or the one current before, for a version-1 bank).
    // The file's name is used in errors.
    //
    // The instrument holds every value inside the range it stores (common/InstrumentFacts.h:
    // 0..1, the body types up to 1.0416667); a finite value outside is brought into it. Both
    // return how, one entry per such value ("Volume 50 -> 1", with "program N " before it
    // in a bank), for the caller to report; values in chunks of the instrument's own layout
    // are looked at the same way. A chunk holding NaN or an infinity is refused.
    std::vector<std::string> applyProgram(const ProgramFile& program, const std::string& fileName);
    std::vector<std::string> applyBank(const BankFile& bank, const std::string& fileName);
    // The current program as a value list: getParameter values and the plug-in's name.
    ProgramFile captureProgram();
    // Every program as a value list, and the current one; selects each program in turn and
    // returns to the current one.
    BankFile captureBank();

    // Listings, one line per entry, ending in a newline.
    std::string programListing();
    std::string parameterListing();

private:
    std::unique_ptr<PluginLibrary> library;
    std::unique_ptr<PluginInstance> plugin;
};

// Text without leading and trailing blanks.
std::string trimmed(const std::string& text);

} // namespace plinkwell::render
