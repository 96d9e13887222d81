/*
 * Loads the plug-in and offers what the command line needs from it: finding parameters and
 * programs by name, applying and capturing presets, and printing listings. The session owns the
 * library and the one instance made from it. The plug-in's selected program is state that the
 * methods share: a program file, a parameter change and a capture all act on it, so the program
 * has to be selected before they are called. Unknown names end in a UsageError with suggestions,
 * while a failed load or a refused chunk ends in a RenderError. The apply methods return notes on
 * values outside their range.
 */
#include "tools/render/core/PluginSession.h"

#include "common/InstrumentFacts.h"
#include "tools/render/core/RenderError.h"
#include "tools/render/core/Suggestion.h"
#include "tools/render/core/Text.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace plinkwell::render {

namespace {

// The form names are compared in: blanks gone, lower case.
std::string nameKey(const std::string& name) {
    // "Lkg A->B" and "lkga->b" both become "lkga->b". The casts matter because isspace and tolower
    // are undefined for negative char values, which bytes beyond ASCII can be.
    std::string key;
    for (char c : name)
        if (!std::isspace(static_cast<unsigned char>(c)))
            key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

// A parameter's name as the command line takes it: blanks gone, case kept ("LkgA->B").
std::string typedName(const std::string& name) {
    std::string typed;
    for (char c : name)
        if (!std::isspace(static_cast<unsigned char>(c)))
            typed += c;
    return typed;
}

// The one parameter whose name changes with its value answers to both of its names.
bool quantizeOrNoise(const std::string& key) {
    return key == "quantize" || key == "noise";
}

// A program number; nine digits at most, so that it fits an int.
bool allDigits(const std::string& text) {
    // The largest number let through is 999999999, below the int limit of 2147483647, so std::stoi
    // in findProgram cannot throw. Longer digit strings are looked up as names.
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// "Volume 50 -> 1" for a value the instrument brings into its range; nothing otherwise.
void noteOutOfRange(PluginInstance& plugin, int index, float value, const std::string& prefix,
                    std::vector<std::string>& notes) {
    // Only records the change; the value itself is passed on or left in the chunk by the caller.
    // With a range of 0 to 1, a value of 50 is noted as kept at 1.
    const facts::StoredRange range = facts::storedRange(index);
    // NaN fails both comparisons and so leaves no note.
    if (!(value < range.lowest || value > range.highest))
        return;
    const float kept = value < range.lowest ? range.lowest : range.highest;
    // snprintf cuts a longer text to fit, so a long parameter name shortens the note but cannot
    // overrun the buffer.
    char text[120];
    std::snprintf(text, sizeof text, "%s%s %g -> %g", prefix.c_str(),
                  trimmed(plugin.parameterName(index)).c_str(), value, kept);
    notes.emplace_back(text);
}

// The same for the values in a chunk of the instrument's own layout: records of 176 bytes,
// each 38 little-endian floats and a name.
void noteChunkOutOfRange(PluginInstance& plugin, const std::vector<unsigned char>& chunk,
                         std::vector<std::string>& notes) {
    constexpr std::size_t recordSize = facts::programRecordSize;
    const int parameters = plugin.parameterCount();
    // A chunk that is not a whole number of records, or a parameter list too long for one record,
    // cannot be read this way and yields no notes. With 38 parameters the values take 152 of the
    // 176 bytes.
    if (chunk.size() % recordSize != 0 ||
        static_cast<std::size_t>(parameters) * sizeof(float) > recordSize)
        return;
    const std::size_t records = chunk.size() / recordSize;
    for (std::size_t r = 0; r < records; ++r) {
        // The program number is added only when the chunk holds several records, since a single
        // one needs no telling apart.
        const std::string prefix = records > 1 ? "program " + std::to_string(r) + " " : "";
        for (int i = 0; i < parameters; ++i) {
            float value;
            // Copied bytewise because a position in the chunk need not be aligned for a float.
            // Parameter 2 of record 1 starts 176 + 8 bytes after the offset of the first value.
            std::memcpy(&value,
                        chunk.data() + r * recordSize + facts::programValuesOffset +
                            sizeof(float) * static_cast<std::size_t>(i),
                        sizeof value);
            noteOutOfRange(plugin, i, value, prefix, notes);
        }
    }
}

} // namespace

// Removes blanks and tabs at the ends and keeps those inside. A text of blanks alone gives an
// empty one, returned early because substr would throw for a start of npos.
std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

namespace {

// A name without a folder is a file in the current folder, as every other file named on the
// command line; the loader would search the system's library folders for it instead.
std::string asFilePath(const std::string& path) {
    return path.find('/') == std::string::npos ? "./" + path : path;
}

} // namespace

// Loading can fail in two stages, each with its own source for the reason: the library itself,
// then the instance made from it. Both messages name the path as the user gave it, without the
// added "./". The instance is opened only after both have succeeded.
PluginSession::PluginSession(const std::string& libraryPath)
    : library(std::make_unique<PluginLibrary>(asFilePath(libraryPath))) {
    if (!library->loaded())
        throw RenderError("cannot load plug-in '" + libraryPath + "': " + library->error());
    HostOptions options;
    options.recordCalls = false;
    LoadReport report;
    plugin = PluginInstance::create(*library, options, &report);
    if (!plugin)
        throw RenderError("cannot load plug-in '" + libraryPath + "': " + report.error);
    plugin->open();
}

PluginSession::~PluginSession() {
    // The instance must be closed before its library is unloaded.
    plugin.reset();
}

PluginIdentity PluginSession::identity() const {
    const AEffect* effect = plugin->effect();
    PluginIdentity identity{effect->uniqueID, effect->version, effect->numParams,
                            effect->numPrograms};
    const std::string name = plugin->effectName();
    // With an empty answer, pluginName keeps the value it has from its own declaration.
    if (!name.empty())
        identity.pluginName = name;
    return identity;
}

int PluginSession::parameterCount() const {
    return plugin->parameterCount();
}

// Compares names without blanks or case and returns the first match. The names are asked of the
// plug-in on each call, because one of them changes with its parameter's value.
int PluginSession::findParameter(const std::string& name) {
    const std::string wanted = nameKey(name);
    for (int index = 0; index < parameterCount(); ++index) {
        const std::string key = nameKey(plugin->parameterName(index));
        // Typing "noise" finds the parameter while it is called Quantize, and the other way round.
        if (key == wanted || (quantizeOrNoise(wanted) && quantizeOrNoise(key)))
            return index;
    }
    // Both names are offered as suggestions, as the plug-in reports only the one in use at the
    // moment.
    std::vector<std::string> names{"Quantize", "Noise"};
    for (int index = 0; index < parameterCount(); ++index)
        names.push_back(typedName(plugin->parameterName(index)));
    throw UsageError("unknown parameter '" + name + "'" + didYouMean(typedName(name), names) +
                     " (see --list-params)");
}

void PluginSession::setParameter(const std::string& name, float value) {
    plugin->setParameter(findParameter(name), value);
}

int PluginSession::findProgram(const std::string& text) {
    const int count = plugin->programCount();
    // Digits are taken as an index first, so a program whose name is a short number cannot be
    // chosen by that name. "-1" is not all digits and is searched for as a name.
    if (allDigits(text)) {
        const int index = std::stoi(text);
        if (index >= count)
            throw UsageError("program " + text + " does not exist (0.." +
                             std::to_string(count - 1) + ")");
        return index;
    }
    const std::string wanted = lowercase(trimmed(text));
    std::vector<std::string> names;
    for (int index = 0; index < count; ++index) {
        std::string name;
        // A program that the plug-in will not name can still be selected by its number.
        if (!plugin->programNameIndexed(index, name))
            continue;
        // Unlike parameter names, program names keep their inner blanks in the comparison; only
        // the ends and the case are ignored.
        if (lowercase(trimmed(name)) == wanted)
            return index;
        names.push_back(trimmed(name));
    }
    throw UsageError("unknown program '" + text + "'" + didYouMean(trimmed(text), names) +
                     " (see --list-programs)");
}

void PluginSession::selectProgram(const std::string& text) {
    plugin->setProgram(findProgram(text));
}

// Writes into the selected program, either as one chunk or value by value. fileName serves only
// the error message.
std::vector<std::string> PluginSession::applyProgram(const ProgramFile& program,
                                                     const std::string& fileName) {
    std::vector<std::string> notes;
    if (program.isChunk) {
        // The last argument marks the chunk as one program, where applyBank passes false for the
        // whole bank. A return of 0 means refused, and then nothing is noted.
        if (plugin->setChunk(program.chunk.data(), static_cast<VstIntPtr>(program.chunk.size()),
                             true) == 0)
            throw RenderError(fileName + ": the plug-in refused the program chunk (" +
                              std::to_string(program.chunk.size()) +
                              " bytes; a value that is not a finite number makes it refuse one)");
        noteChunkOutOfRange(*plugin, program.chunk, notes);
        // The chunk replaces the stored program; selecting it again makes it sound.
        plugin->setProgram(plugin->program());
        return notes;
    }
    for (std::size_t index = 0; index < program.values.size(); ++index) {
        // Noted from the file's value, since reading the parameter back afterwards may give the
        // corrected one.
        noteOutOfRange(*plugin, static_cast<int>(index), program.values[index], "", notes);
        plugin->setParameter(static_cast<VstInt32>(index), program.values[index]);
    }
    plugin->setProgramName(program.name);
    return notes;
}

std::vector<std::string> PluginSession::applyBank(const BankFile& bank,
                                                  const std::string& fileName) {
    std::vector<std::string> notes;
    // Read before anything is applied, because the loop below moves the selection. It is the
    // fallback when the file's current program lies outside the plug-in's programs.
    const VstIntPtr before = plugin->program();
    const VstIntPtr after = bank.currentProgram >= 0 && bank.currentProgram < plugin->programCount()
                                ? bank.currentProgram
                                : before;
    if (bank.isChunk) {
        if (plugin->setChunk(bank.chunk.data(), static_cast<VstIntPtr>(bank.chunk.size()), false) ==
            0)
            throw RenderError(fileName + ": the plug-in refused the bank chunk (" +
                              std::to_string(bank.chunk.size()) +
                              " bytes; a value that is not a finite number makes it refuse one)");
        noteChunkOutOfRange(*plugin, bank.chunk, notes);
    } else {
        for (std::size_t index = 0; index < bank.programs.size(); ++index) {
            // applyProgram works on the selected program, so each slot is selected before its
            // values are written.
            plugin->setProgram(static_cast<VstIntPtr>(index));
            for (const std::string& note : applyProgram(bank.programs[index], fileName))
                notes.push_back("program " + std::to_string(index) + " " + note);
        }
    }
    plugin->setProgram(after);
    return notes;
}

// Values are stored in the order of the parameter indices, the same order in which applyProgram
// writes them back.
ProgramFile PluginSession::captureProgram() {
    ProgramFile program;
    program.name = plugin->programName();
    for (int index = 0; index < parameterCount(); ++index)
        program.values.push_back(plugin->parameter(index));
    return program;
}

BankFile PluginSession::captureBank() {
    BankFile bank;
    // Capturing a program requires selecting it, so the selection is remembered here and put back
    // after the loop.
    const VstIntPtr current = plugin->program();
    bank.currentProgram = static_cast<int>(current);
    for (int index = 0; index < plugin->programCount(); ++index) {
        plugin->setProgram(index);
        bank.programs.push_back(captureProgram());
    }
    plugin->setProgram(current);
    return bank;
}

std::string PluginSession::programListing() {
    std::string text;
    for (int index = 0; index < plugin->programCount(); ++index) {
        // Left as it is when the plug-in refuses to name the program.
        std::string name(1, '?');
        plugin->programNameIndexed(index, name);
        char number[16];
        // The longest int has 11 characters, which with two blanks and the end mark fit the 16.
        // The name is appended separately and so is not bound by that buffer.
        std::snprintf(number, sizeof number, "%2d  ", index);
        text += number;
        text += name;
        text += '\n';
    }
    return text;
}

std::string PluginSession::parameterListing() {
    std::string text;
    for (int index = 0; index < parameterCount(); ++index) {
        // Nine significant digits tell every float apart, so two listings that agree
        // hold the same values.
        char line[160];
        std::snprintf(line, sizeof line, "%2d  %-16s %-14.9g %-16s %s", index,
                      trimmed(plugin->parameterName(index)).c_str(), plugin->parameter(index),
                      trimmed(plugin->parameterDisplay(index)).c_str(),
                      trimmed(plugin->parameterLabel(index)).c_str());
        std::string entry = line;
        // The padded columns leave blanks at the end when the label is empty. The index always
        // leaves a digit in the line, so the search finds something to stop at.
        entry.erase(entry.find_last_not_of(' ') + 1);
        text += entry + "\n";
    }
    return text;
}

} // namespace plinkwell::render
