// orvellis-convert on real presentations: the real LibreOffice and the
// real encoder.

#include "cli/cli_fixture.h"

namespace {

TEST_F(CliTest, ConvertsTheSamplesAndNamesAFailureAmongThem) {
    const QString samples = QStringLiteral(ORVELLIS_PROGRAM_DIR "/Samples");
    const QString odd = R("in/it's a \"$HOME\" `deck`.odp");
    QDir().mkpath(R("in"));
    ASSERT_TRUE(QFile::copy(samples + "/Colours and Shapes.odp", odd));
    const QString broken = Make("in/broken.pptx", "this is not a presentation");
    const CliRun r = Convert({"-d", "2", "-o", R("out"), "-j", "2", samples + "/Welcome to Orvellis.pptx", broken, odd});
    EXPECT_EQ(r.status, 1) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(broken)) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("3 files: 2 converted, 1 failed")) << r.out.toStdString();
    EXPECT_EQ(FfprobePackets(R("out/Welcome to Orvellis.swf")), 5);
    EXPECT_EQ(FfprobePackets(R("out/it's a \"$HOME\" `deck`.swf")), 4);
    EXPECT_FALSE(QFile::exists(R("out/broken.swf")));
}

}  // namespace
