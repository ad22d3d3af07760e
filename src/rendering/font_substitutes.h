#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace orvellis {

// What a presentation's font is drawn in when the machine lacks it.
// Presentations name Windows and Mac fonts that Debian does not have, and
// fontconfig, left to itself, may give some of them a dingbat or a
// calligraphic font through the generic family it files them under (Impact
// as "fantasy", Comic Sans MS as "cursive"): the slide then shows symbols
// instead of words. Each of these gets a free font of the same measure
// where one exists, else one that looks alike; a name nobody knows gets a
// plain sans.
struct FontStandIn {
    QString family;   // as a presentation names it
    QString standIn;  // the free family drawn instead
    bool bold;        // the stand-in's bold face: the asked face is heavy by design
};

// The table, in the order it is written into the configuration.
const QList<FontStandIn>& FontStandIns();

// A fontconfig configuration: everything of `systemConfiguration` (the
// system's, which takes in the user's own), the stand-ins bound before it
// so that no rule of it comes between a name and its stand-in, and after
// it a plain sans ahead of the dingbat font that the generic "fantasy"
// leads to, for a family filed under it that has no stand-in.
QByteArray FontSubstitutesConfiguration(const QString& systemConfiguration);

// Writes that configuration into `folder` as fonts.conf and points
// FONTCONFIG_FILE at it, for this process and what it starts: the
// renderer's own setting, nothing of the user's or the system's changes.
// The configuration in force before (FONTCONFIG_FILE, else the system's)
// is the one taken in. Must be called before anything reads fonts. False,
// and nothing changed, when the file cannot be written.
bool UseFontSubstitutes(const QString& folder);

}  // namespace orvellis
