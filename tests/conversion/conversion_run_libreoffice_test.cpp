// The real thing: LibreOffice renders a sample deck, our encoder makes the
// movie, on the real window.

#include "conversion/conversion_fixture.h"

namespace orvellis {
namespace {

TEST_F(ConversionRunTest, RealSampleDeckBecomesAMovie) {
    services_.renderer.opener = {};
    const QString deck = dir_.path() + "/in/Slide Order Test.ppt";
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORVELLIS_PROGRAM_DIR "/Samples/Slide Order Test.ppt"), deck));
    form_.ListView1->Add(deck);
    form_.PushButton2->click();
    EXPECT_EQ(dialogs_.MessageTexts(), QStringList{"Done."});
    EXPECT_EQ(FfprobePackets(Out("Slide Order Test.swf")), 13);
    EXPECT_TRUE(TempLeftovers().isEmpty()) << TempLeftovers().join(", ").toStdString();
    EXPECT_EQ(LiveChildCount(), 0);
}

}  // namespace
}  // namespace orvellis
