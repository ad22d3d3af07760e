#include "common/settings_catalogue.h"

#include "common/conversion_parameters.h"
#include "common/settings_store.h"
#include "platform/error.h"
#include "platform/settings.h"

#include <QUrl>

namespace orvellis {
namespace {

bool StoredOption(const SettingsStore& store, const QString& key, const QString& fallback, bool drawn) {
    try {
        return ToBoolean(store.Get(key, fallback));
    } catch (const PlatformError&) {
        return drawn;
    }
}

}  // namespace

SaveMode SaveModeOf(bool saveToFolder, bool saveBesideSource) {
    if (saveToFolder) return SaveMode::ToFolder;
    if (saveBesideSource) return SaveMode::BesideSource;
    return SaveMode::BareStem;
}

SaveOptions StoredSaveOptions(const SettingsStore& store) {
    // The window sets the first option, then the second; being option
    // buttons, selecting the second clears the first.
    SaveOptions options;
    options.saveToFolder = StoredOption(store, setting::kSaveToFolder, setting::kDefaultSaveToFolder, true);
    options.saveBesideSource =
        StoredOption(store, setting::kSaveBesideSource, setting::kDefaultSaveBesideSource, false);
    if (options.saveBesideSource) options.saveToFolder = false;
    return options;
}

SlideWidth StoredSlideWidth(const SettingsStore& store) {
    return SlideWidth::Parse(store.Get(setting::kSlideWidth, QString())).value_or(SlideWidth());
}

std::optional<int> MemoryLimitOf(const QString& text) {
    bool ok = false;
    const int megabytes = text.trimmed().toInt(&ok);
    if (!ok || megabytes < kSmallestMemoryLimit || megabytes > kLargestMemoryLimit) return std::nullopt;
    return megabytes;
}

int StoredMemoryLimit(const SettingsStore& store) {
    return MemoryLimitOf(store.Get(setting::kMaxMemory, QString())).value_or(kDefaultMemoryLimit);
}

OutsideContent StoredOutsideContent(const SettingsStore& store) {
    // Read as the window's other Booleans are; anything else is "False".
    OutsideContent outside;
    outside.network = StoredOption(store, setting::kAllowNetwork, QStringLiteral("False"), false);
    outside.links = outside.network || StoredOption(store, setting::kAllowLinks, QStringLiteral("False"), false);
    return outside;
}

MovieChoices StoredMovieChoices(const SettingsStore& store) {
    const QString no = QStringLiteral("False");
    MovieChoices choices;
    choices.manualAdvance = StoredOption(store, setting::kManualAdvance, no, false);
    choices.useSlideTimings = StoredOption(store, setting::kUseSlideTimings, no, false);
    choices.writePage = StoredOption(store, setting::kWritePage, no, false);
    choices.playTransitions = StoredOption(store, setting::kPlayTransitions, QStringLiteral("True"), true);
    // A stored address that pages could not load from is not used: the
    // player is then copied beside the movies, which always works.
    const QString url = store.Get(setting::kPlayerUrl, QString()).trimmed();
    if (IsPlayerUrl(url))
        choices.playerUrl = url;
    else
        choices.refusedPlayerUrl = url;
    return choices;
}

bool IsPlayerUrl(const QString& url) { return !url.trimmed().isEmpty() && PlayerUrlProblem(url).isEmpty(); }

QString PlayerUrlProblem(const QString& url) {
    const QString text = url.trimmed();
    if (text.isEmpty()) return QStringLiteral("it is empty");
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return QStringLiteral("it holds a control character");
    }
    const QUrl parsed(text, QUrl::StrictMode);
    if (!parsed.isValid()) return QStringLiteral("it is not a valid address");
    const QString scheme = parsed.scheme().toLower();
    if (scheme.isEmpty()) {
        if (text.startsWith(QLatin1String("//")) && parsed.host().isEmpty())
            return QStringLiteral("it names no server");
        return {};
    }
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return QStringLiteral(
                   "pages load the player only from an http or https address, or from one relative to "
                   "them, and this is a %1: address")
            .arg(scheme);
    if (parsed.host().isEmpty()) return QStringLiteral("it names no server");
    return {};
}

QString StoredDelay(const SettingsStore& store) { return store.Get(setting::kDelay, setting::kDefaultDelay); }

QString StoredOutputFolder(const SettingsStore& store, const QString& defaultFolder) {
    return store.Get(setting::kOutputFolder, defaultFolder);
}

}  // namespace orvellis
