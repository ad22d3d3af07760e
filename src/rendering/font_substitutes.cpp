#include "rendering/font_substitutes.h"

#include "platform/filesystem.h"

#include <QFile>

#include <cstdlib>

namespace orvellis {
namespace {

// The dingbat font that fontconfig's generic "fantasy" stands for once URW's
// fonts are there (Ghostscript brings them), and the names it is asked for
// by on purpose.
const QString kDingbats = QStringLiteral("D050000L");
const QStringList kDingbatsNames = {kDingbats,
                                    QStringLiteral("Zapf Dingbats"),
                                    QStringLiteral("ZapfDingbats"),
                                    QStringLiteral("ITC Zapf Dingbats"),
                                    QStringLiteral("ITC Zapf Dingbats Std"),
                                    QStringLiteral("Dingbats")};
// No font has this family: it only marks a request that named the dingbats.
const QString kDingbatsAsked = QStringLiteral("orvellis: dingbats asked for by name");
const QStringList kPlainSans = {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")};

QByteArray Escaped(const QString& text) { return text.toHtmlEscaped().toUtf8(); }

QByteArray FamilyTest(const QString& family) {
    return "    <test name=\"family\"><string>" + Escaped(family) + "</string></test>\n";
}

QByteArray Strings(const QStringList& families) {
    QByteArray text;
    for (const QString& family : families) text += "<string>" + Escaped(family) + "</string>";
    return text;
}

}  // namespace

const QList<FontStandIn>& FontStandIns() {
    static const QList<FontStandIn> table = [] {
        QList<FontStandIn> list;
        const auto add = [&list](std::initializer_list<const char*> families, const char* standIn, bool bold = false) {
            for (const char* family : families)
                list.append({QString::fromUtf8(family), QString::fromUtf8(standIn), bold});
        };
        // Same measure: a line breaks where it did in PowerPoint.
        add({"Arial"}, "Liberation Sans");
        add({"Times New Roman"}, "Liberation Serif");
        add({"Courier New"}, "Liberation Mono");
        // URW's own of the PostScript fonts, which the system takes already.
        add({"Times"}, "Nimbus Roman");
        add({"Courier"}, "Nimbus Mono PS");
        add({"Helvetica", "Helvetica Neue"}, "Nimbus Sans");
        add({"Arial Narrow"}, "Nimbus Sans Narrow");
        add({"Calibri", "Calibri Light"}, "Carlito");
        add({"Cambria"}, "Caladea");
        add({"Century Gothic"}, "URW Gothic");
        add({"Book Antiqua", "Palatino", "Palatino Linotype"}, "P052");
        add({"Bookman Old Style"}, "URW Bookman");
        add({"Century Schoolbook"}, "C059");
        // Alike in look, of other measure.
        add({"Verdana", "Lucida Sans", "Lucida Sans Unicode", "Lucida Grande"}, "DejaVu Sans");
        add({"Tahoma"}, "DejaVu Sans Condensed");
        add({"Lucida Console"}, "DejaVu Sans Mono");
        add({"Georgia"}, "PT Serif");
        add({"Trebuchet MS"}, "PT Sans");
        add({"Segoe UI"}, "Open Sans");
        add({"Comic Sans MS"}, "Comic Neue");
        add({"Consolas"}, "Inconsolata");
        add({"Garamond"}, "EB Garamond 12");
        add({"Franklin Gothic", "Franklin Gothic Book", "Franklin Gothic Medium"}, "Liberation Sans");
        add({"Franklin Gothic Demi", "Franklin Gothic Heavy"}, "Liberation Sans", true);
        add({"Arial Black"}, "Liberation Sans", true);
        add({"Impact"}, "Nimbus Sans Narrow", true);
        return list;
    }();
    return table;
}

QByteArray FontSubstitutesConfiguration(const QString& systemConfiguration) {
    QByteArray text =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
        "<!-- orvellis-renderer's own: made anew at each start. -->\n<fontconfig>\n";
    // Right after the name asked for, so a machine that has the font itself
    // still draws it; bound strongly, so that neither the language nor a
    // generic family put anything before the stand-in.
    for (const FontStandIn& entry : FontStandIns()) {
        text += "  <match target=\"pattern\">\n" + FamilyTest(entry.family) +
                "    <edit name=\"family\" mode=\"append\" binding=\"strong\">" + Strings({entry.standIn}) +
                "</edit>\n";
        if (entry.bold)
            text += "    <edit name=\"weight\" mode=\"assign\" binding=\"strong\"><const>bold</const></edit>\n";
        text += "  </match>\n";
    }
    for (const QString& name : kDingbatsNames) {
        text += "  <match target=\"pattern\">\n" + FamilyTest(name) +
                "    <edit name=\"family\" mode=\"append_last\">" + Strings({kDingbatsAsked}) + "</edit>\n  </match>\n";
    }
    text += "  <include ignore_missing=\"yes\">" + Escaped(systemConfiguration) + "</include>\n";
    // A family filed under "fantasy" that nothing stands in for (Cooper Std)
    // would come out as dingbats: a plain sans comes first.
    // The dingbats' test comes first: the family an edit acts beside is the
    // one the first test on the family found.
    text += "  <match target=\"pattern\">\n" + FamilyTest(kDingbats) +
            "    <test qual=\"all\" name=\"family\" compare=\"not_eq\"><string>" + Escaped(kDingbatsAsked) +
            "</string></test>\n" + "    <edit name=\"family\" mode=\"prepend\" binding=\"strong\">" +
            Strings(kPlainSans) + "</edit>\n  </match>\n</fontconfig>\n";
    return text;
}

bool UseFontSubstitutes(const QString& folder) {
    const QString path = folder + QStringLiteral("/fonts.conf");
    // Taken in as it is: a configuration already chosen for the renderer's
    // owner (never our own file of an earlier start), else the system's.
    QString system = qEnvironmentVariable("FONTCONFIG_FILE");
    if (!system.startsWith(u'/') || system == path) system = QStringLiteral("/etc/fonts/fonts.conf");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const QByteArray text = FontSubstitutesConfiguration(system);
    if (file.write(text) != text.size() || !file.flush()) return false;
    file.close();
    return ::setenv("FONTCONFIG_FILE", NativeFromPath(path).constData(), 1) == 0;
}

}  // namespace orvellis
