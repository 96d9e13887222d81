// Dropped files arrive from X11 drag sources as a text/uri-list: file URIs of this machine
// become local paths, with their percent escapes decoded; everything else is left out.

#include "guikit/x11/UriList.h"

#include <gtest/gtest.h>

namespace plinkwell {
namespace {

// Stands in for the machine's own name, so the results don't depend on where the tests run.
constexpr std::string_view thisHost = "studio";

struct UriCase {
    const char* uri;
    const char* path; // null: not a local file
};

// A host part may be empty, localhost or this host, in either letter case. Escapes take hex digits
// of either case and are decoded once: %25 gives a plain percent sign. A cut-off or non-hex escape
// rejects the whole URI, and so does %00, since a C string would end at that byte.
const UriCase uriCases[] = {
    {"file:///home/u/a.wav", "/home/u/a.wav"},
    {"file://localhost/home/u/a.wav", "/home/u/a.wav"},
    {"file://studio/home/u/a.wav", "/home/u/a.wav"},
    {"FILE://STUDIO/x", "/x"},
    {"file:///home/u/a%20b.wav", "/home/u/a b.wav"},
    {"file:///t%c3%a9l%C3%A9/%25.wav", "/t\xc3\xa9l\xc3\xa9/%.wav"},
    {"file://elsewhere/home/u/a.wav", nullptr},
    {"http://studio/a.wav", nullptr},
    {"file:", nullptr},
    {"file://", nullptr},
    {"file:///bad%2", nullptr},
    {"file:///bad%zz", nullptr},
    {"file:///cut%00short", nullptr},
};

TEST(UriList, FileUrisOfThisHostBecomeDecodedPaths) {
    for (const UriCase& c : uriCases) {
        const auto path = localPathFromFileUri(c.uri, thisHost);
        if (c.path == nullptr) {
            EXPECT_FALSE(path.has_value()) << c.uri << " gave " << path.value_or("");
        } else {
            // ASSERT leaves the test here, because the next line dereferences the optional.
            ASSERT_TRUE(path.has_value()) << c.uri;
            EXPECT_EQ(*path, c.path) << c.uri;
        }
    }
}

TEST(UriList, ListKeepsOrderAndSkipsCommentsBlankLinesAndForeignUris) {
    // Mixes CRLF with a bare LF and leaves the last line without an ending, so each form has to be
    // split correctly.
    const std::string list = "# dragged from a file manager\r\n"
                             "file:///a/one.wav\r\n"
                             "\r\n"
                             "http://example.org/two.wav\r\n"
                             "file:///a/three%20four.wav\n"
                             "file:///a/last.wav";
    const std::vector<std::string> expected = {"/a/one.wav", "/a/three four.wav", "/a/last.wav"};
    EXPECT_EQ(localPathsFromUriList(list, thisHost), expected);
}

TEST(UriList, EmptyOrCommentOnlyListsGiveNoPaths) {
    EXPECT_TRUE(localPathsFromUriList("", thisHost).empty());
    EXPECT_TRUE(localPathsFromUriList("# nothing\r\n\r\n", thisHost).empty());
}

} // namespace
} // namespace plinkwell
