#include "filelist/file_list.h"
#include "platform/controls_qt.h"

#include <gtest/gtest.h>

namespace orvellis {
namespace {

struct CollapseCase {
    const char* in;
    const char* out;
};

TEST(CollapsePathSlashes, CollapsesInOnePass) {
    const CollapseCase cases[] = {
        {"", ""},
        {"talk.ppt", "talk.ppt"},
        {"home/ann//talk.ppt", "home/ann/talk.ppt"},
        {"a///b", "a//b"},   // one pass: three become two
        {"a////b", "a//b"},  // four become two
        {"a/////b", "a///b"},
        {"/home/ann/talk.ppt", "/home/ann/talk.ppt"},
        {"//home//ann", "/home/ann"},  // a leading run comes back as one
        {"////home/ann", "/home/ann"},
        {"///", "/"},
        {"/", "/"},
        {"Out/", "Out/"},
        {"/Out//", "/Out/"},
        {"C:/A//B", "C:/A/B"},
        {"/a/\xC3\xA9t\xC3\xA9//x", "/a/\xC3\xA9t\xC3\xA9/x"},
    };
    for (const CollapseCase& c : cases) {
        EXPECT_EQ(CollapsePathSlashes(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << "input: " << c.in;
    }
}

TEST(IsInFileList, ExactCaseSensitiveWholeText) {
    QtListControl list;
    EXPECT_FALSE(IsInFileList(list, "/a/talk.ppt"));
    EXPECT_FALSE(IsInFileList(list, ""));

    AppendEntry(list, "/a/talk.ppt");
    AppendEntry(list, "/b/Deck.pptx");
    AppendEntry(list, "/a/talk.ppt");  // duplicates are allowed
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Text(1), "/a/talk.ppt");
    EXPECT_EQ(list.Text(2), "/b/Deck.pptx");

    EXPECT_TRUE(IsInFileList(list, "/a/talk.ppt"));
    EXPECT_TRUE(IsInFileList(list, "/b/Deck.pptx"));  // the last entry counts too
    EXPECT_FALSE(IsInFileList(list, "/A/talk.ppt"));
    EXPECT_FALSE(IsInFileList(list, "/b/deck.pptx"));
    EXPECT_FALSE(IsInFileList(list, "/a/talk"));
    EXPECT_FALSE(IsInFileList(list, "/a/talk.ppt "));
}

}  // namespace
}  // namespace orvellis
