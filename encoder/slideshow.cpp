#include "slideshow.h"

#include <algorithm>
#include <cmath>

#include "jpeg_inspect.h"
#include "jpeg_transcode.h"
#include "mapped_file.h"
#include "movie_file.h"
#include "swf_stream.h"
#include "swf_tags.h"
#include "timing_plan.h"

namespace swfenc {

namespace {

constexpr uint16_t kSlideDepth = 1;
// The steering button lies above the slide; it draws nothing.
constexpr uint16_t kButtonDepth = 2;

struct SlideSize {
    int sourceWidth;
    int sourceHeight;
    FittedSize shown;
};

EncodeResult Failure(std::string error) { return EncodeResult{false, std::move(error)}; }

bool OverPlayerLimit(long width, long height) {
    return width > kMaxStageSide || height > kMaxStageSide || width * height > kMaxStagePixels;
}

std::string SizeText(long width, long height) { return std::to_string(width) + "x" + std::to_string(height); }

// Where the keys and the click take the viewer from slide: each target is a
// slide's first frame, so that the slide gets its whole time from there.
std::vector<ButtonCondAction> SteeringActions(const TimingPlan& plan, uint32_t slide, bool loop, bool manual) {
    auto goTo = [&](uint32_t target) {
        Bytes actions;
        // GotoFrame stops there; the movie plays on unless each slide waits.
        AppendActionGotoFrame(actions, static_cast<uint16_t>(plan.FirstFrameOfSlide(target)));
        if (!manual) actions.push_back(kActionPlay);
        return actions;
    };
    std::vector<ButtonCondAction> list;
    const uint32_t last = plan.slideCount - 1;
    if (slide < last || loop) {
        const Bytes next = goTo(slide < last ? slide + 1 : 0);
        // The click shares a record with one key: either of them runs it.
        list.push_back({static_cast<uint16_t>(kCondOverDownToOverUp | KeyPressCondition(kKeyRight)), next});
        for (uint8_t key : {kKeyDown, kKeyPageDown, kKeySpace, kKeyEnter})
            list.push_back({KeyPressCondition(key), next});
    }
    if (slide > 0) {
        const Bytes previous = goTo(slide - 1);
        for (uint8_t key : {kKeyLeft, kKeyUp, kKeyPageUp, kKeyBackspace})
            list.push_back({KeyPressCondition(key), previous});
    }
    list.push_back({KeyPressCondition(kKeyHome), goTo(0)});
    list.push_back({KeyPressCondition(kKeyEnd), goTo(last)});
    return list;
}

// A button's hit area makes players show a hand over it, here over the whole
// slide; the arrow stays when buttons do not ask for the hand.
Bytes ArrowOverButtons() {
    Bytes actions;
    AppendActionPushString(actions, "Button");
    actions.push_back(kActionGetVariable);
    AppendActionPushString(actions, "prototype");
    actions.push_back(kActionGetMember);
    AppendActionPushStringAndBoolean(actions, "useHandCursor", false);
    actions.push_back(kActionSetMember);
    return actions;
}

}  // namespace

std::string SlideLabel(size_t slide) {
    // Not a bare number: a label that looks like one is taken as a frame number.
    return "slide" + std::to_string(slide + 1);
}

FittedSize FitImage(int width, int height, int boxWidth, int boxHeight) {
    double scale = std::min({1.0, static_cast<double>(boxWidth) / width, static_cast<double>(boxHeight) / height,
                             std::sqrt(static_cast<double>(kMaxStagePixels) / (static_cast<double>(width) * height))});
    if (scale >= 1.0) return {width, height};
    FittedSize fitted{std::clamp(static_cast<int>(std::lround(width * scale)), 1, boxWidth),
                      std::clamp(static_cast<int>(std::lround(height * scale)), 1, boxHeight)};
    while (static_cast<long>(fitted.width) * fitted.height > kMaxStagePixels) {
        if (fitted.width >= fitted.height)
            --fitted.width;
        else
            --fitted.height;
    }
    return fitted;
}

EncodeResult EncodeSlideshow(const EncodeOptions& options, const std::vector<std::string>& images,
                             const std::string& outputPath) {
    if (images.empty()) return Failure("no images given");
    const bool timed = !options.manual, ownTimes = timed && !options.slideSeconds.empty();
    if (timed && !ownTimes && (!(options.slidesPerSecond > 0) || !std::isfinite(options.slidesPerSecond)))
        return Failure("RATE must be a positive number of slides per second");
    if (ownTimes && options.slideSeconds.size() != images.size())
        return Failure(std::to_string(options.slideSeconds.size()) + " slide times for " +
                       std::to_string(images.size()) + " images; give one time per image");
    if (options.quality < 0 || options.quality > 100) return Failure("QUALITY must be between 1 and 100");
    if (options.stageWidth < 0 || options.stageWidth > kMaxStageSide || options.stageHeight < 0 ||
        options.stageHeight > kMaxStageSide ||
        static_cast<long>(options.stageWidth) * options.stageHeight > kMaxStagePixels)
        return Failure("the stage may be at most " + std::to_string(kMaxStageSide) + " pixels a side and " +
                       std::to_string(kMaxStagePixels) + " pixels in all");

    const uint32_t slideCount = static_cast<uint32_t>(std::min<size_t>(images.size(), 0xFFFFFFFFu));
    TimingResult timing;
    if (!timed && slideCount > kMaxFrames)
        timing.error = "too many images: a movie holds at most " + std::to_string(kMaxFrames) + " frames";
    else if (!timed)
        timing = TimingResult{true, PlanWaitingSlides(slideCount), {}, {}};
    else if (ownTimes)
        timing = PlanSlideTimes(options.slideSeconds);
    else
        timing = PlanTiming(slideCount, options.slidesPerSecond);
    if (!timing.ok) return Failure(timing.error);
    const TimingPlan& plan = timing.plan;
    const bool steer = options.steer || options.manual;

    // First look: every image must open and say its size before anything is written.
    const bool fitting = options.stageWidth > 0 || options.stageHeight > 0;
    const int boxWidth = options.stageWidth > 0 ? options.stageWidth : kMaxStageSide;
    const int boxHeight = options.stageHeight > 0 ? options.stageHeight : kMaxStageSide;
    std::vector<SlideSize> sizes;
    sizes.reserve(images.size());
    int stageWidth = options.stageWidth, stageHeight = options.stageHeight;
    for (const std::string& path : images) {
        std::string error;
        MappedFile file;
        if (!file.Open(path, false, error)) return Failure(path + ": " + error);
        const JpegInspection header = InspectJpeg(file.Bytes(), true);
        if (!header.ok) return Failure(path + ": " + header.error);
        const int width = header.info.width, height = header.info.height;
        if (!fitting && OverPlayerLimit(width, height))
            return Failure(path + ": the image is " + SizeText(width, height) + " pixels, over the " +
                           std::to_string(kMaxStageSide) + " a side and " + std::to_string(kMaxStagePixels) +
                           " in all that players show; give -X/-Y to scale it down");
        const FittedSize shown = FitImage(width, height, boxWidth, boxHeight);
        sizes.push_back({width, height, shown});
        if (options.stageWidth == 0) stageWidth = std::max(stageWidth, shown.width);
        if (options.stageHeight == 0) stageHeight = std::max(stageHeight, shown.height);
    }
    if (OverPlayerLimit(stageWidth, stageHeight))
        return Failure("the images together need a " + SizeText(stageWidth, stageHeight) +
                       " stage, over the players' limit; give -X/-Y to choose a smaller one");

    std::string error;
    MovieFile movie;
    if (!movie.Create(outputPath, error)) return Failure(error);
    SwfStream swf(movie, options.compressed);
    auto writeFailed = [&] { return Failure(swf.Error().empty() ? outputPath + ": cannot write" : swf.Error()); };

    Bytes tags;
    AppendFileStart(tags, options.compressed, 0);
    AppendMovieHeader(tags, stageWidth, stageHeight, plan.frameRate88, static_cast<uint16_t>(plan.frameCount));
    AppendFileAttributes(tags, !options.metadata.empty());  // must come before any other tag
    if (!options.metadata.empty()) AppendMetadata(tags, options.metadata);
    AppendSetBackgroundColor(tags, 0xFF, 0xFF, 0xFF);
    if (!swf.Write(tags)) return writeFailed();

    for (size_t slide = 0; slide < images.size(); ++slide) {
        const std::string& path = images[slide];
        const SlideSize& size = sizes[slide];
        MappedFile file;
        if (!file.Open(path, true, error)) return Failure(path + ": " + error);
        const JpegInspection inspection = InspectJpeg(file.Bytes());
        if (!inspection.ok) return Failure(path + ": " + inspection.error);
        const JpegInfo& info = inspection.info;
        if (info.width != size.sourceWidth || info.height != size.sourceHeight)
            return Failure(path + ": the image changed while the movie was being written");

        std::span<const uint8_t> jpeg = file.Bytes().subspan(info.streamBegin, info.streamEnd - info.streamBegin);
        TranscodeResult transcoded;
        const bool shrink = size.shown.width != info.width || size.shown.height != info.height;
        if (shrink || options.quality > 0 || !PlayersShowAsIs(info)) {
            transcoded = TranscodeToBaseline(jpeg, info, size.shown.width, size.shown.height,
                                             options.quality > 0 ? options.quality : kDefaultQuality);
            if (!transcoded.ok) return Failure(path + ": " + transcoded.error);
            jpeg = transcoded.jpeg;
        }

        const uint16_t bitmapId = static_cast<uint16_t>(2 * slide + 1);
        const uint16_t shapeId = static_cast<uint16_t>(2 * slide + 2);
        tags.clear();
        AppendDefineBitsJpeg2Start(tags, bitmapId, static_cast<uint32_t>(jpeg.size()));
        if (!swf.Write(tags) || !swf.Write(jpeg.data(), jpeg.size())) return writeFailed();

        tags.clear();
        AppendDefineShape(tags, shapeId, bitmapId, size.shown.width, size.shown.height);
        // Centred; twips keep the half pixel of an odd difference.
        const int32_t x = (stageWidth - size.shown.width) * kTwipsPerPixel / 2;
        const int32_t y = (stageHeight - size.shown.height) * kTwipsPerPixel / 2;
        AppendPlaceObject2(tags, kSlideDepth, shapeId, x, y, slide > 0);
        if (steer) {
            // The slide's own button, with the slide's own targets: no variables,
            // nothing that could go out of step with the frame shown.
            const uint16_t hitShapeId = static_cast<uint16_t>(2 * images.size() + 1);
            const uint16_t buttonId = static_cast<uint16_t>(hitShapeId + 1 + slide);
            if (slide == 0) AppendDefineSolidShape(tags, hitShapeId, stageWidth, stageHeight);
            AppendDefineButton2(tags, buttonId, hitShapeId,
                                SteeringActions(plan, static_cast<uint32_t>(slide), options.loop, options.manual));
            if (slide > 0) AppendRemoveObject2(tags, kButtonDepth);
            AppendPlaceObject2(tags, kButtonDepth, buttonId, 0, 0, false);
            AppendFrameLabel(tags, SlideLabel(slide));
            Bytes actions = slide == 0 ? ArrowOverButtons() : Bytes{};
            if (options.manual) actions.push_back(kActionStop);
            if (!actions.empty()) AppendDoAction(tags, actions);
        }
        const uint32_t frames = plan.FirstFrameOfSlide(static_cast<uint32_t>(slide + 1)) -
                                plan.FirstFrameOfSlide(static_cast<uint32_t>(slide));
        const bool last = slide + 1 == images.size();
        for (uint32_t frame = 0; frame < frames; ++frame) {
            if (last && frame + 1 == frames && !options.loop && !options.manual) AppendDoActionStop(tags);
            AppendShowFrame(tags);
        }
        if (last) AppendEnd(tags);
        if (!swf.Write(tags)) return writeFailed();
    }

    if (!swf.Finish() || !movie.Commit()) return writeFailed();
    return EncodeResult{true, {}, MissedSlidesText(timing.missed)};
}

}  // namespace swfenc
