// The slides' links, from the real LibreOffice's drawing to the movie.

#include "cli/cli_fixture.h"

#include "encoder/swf_reader.h"

#include <fstream>
#include <iterator>

namespace {

// Every address a button of the movie sends the browser to, with its window.
QStringList AddressesOfButtons(const enctest::SwfMovie& movie) {
    QStringList addresses;
    for (const auto& [id, button] : movie.buttons)
        for (const enctest::SwfCondAction& condition : button.condActions)
            for (const enctest::SwfAction& action : condition.actions) {
                if (action.code != 0x83) continue;  // GetURL: the address, then the window, each ended by 0
                const QList<QByteArray> parts =
                    QByteArray(reinterpret_cast<const char*>(action.data.data()), action.data.size()).split('\0');
                addresses << QString::fromUtf8(parts.value(0)) + " " + QString::fromUtf8(parts.value(1));
            }
    return addresses;
}

class CliLinksTest : public CliTest {};

TEST_F(CliLinksTest, TheSlidesLinksWorkInTheMovieAndTheOthersAreSaid) {
    QDir().mkpath(R("in"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORVELLIS_SOURCE_DIR "/tests/fixtures/links.fodp"), R("in/links.fodp")));
    const CliRun r = Convert({"-d", "2", "-o", R("out"), R("in/links.fodp")});
    ASSERT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    // The file link is said, once, and followed nowhere.
    EXPECT_EQ(r.err.count("links to anything but web and mail addresses do nothing"), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("etc/passwd")) << r.err.toStdString();

    std::ifstream in(QFile::encodeName(R("out/links.swf")).constData(), std::ios::binary);
    const enctest::SwfMovie movie = enctest::ReadSwf(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
    const QStringList addresses = AddressesOfButtons(movie);
    EXPECT_TRUE(addresses.contains("https://example.org/talk _blank")) << addresses.join('|').toStdString();
    EXPECT_TRUE(addresses.contains("mailto:someone@example.org _blank")) << addresses.join('|').toStdString();
    EXPECT_TRUE(addresses.filter("passwd").isEmpty()) << addresses.join('|').toStdString();
}

}  // namespace
