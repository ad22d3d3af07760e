#include "slideshow.h"

#include <algorithm>
#include <cmath>
#include <optional>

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

// Going to a slide as the viewer asks: to its first frame, so that the
// slide gets its whole time from there. playOn: per target, whether the
// movie plays on from there (GotoFrame stops).
Bytes GoToSlide(const TimingPlan& plan, uint32_t target, const std::vector<bool>& playOn) {
    Bytes actions;
    AppendActionGotoFrame(actions, static_cast<uint16_t>(plan.FirstFrameOfSlide(target)));
    if (playOn[target]) actions.push_back(kActionPlay);
    return actions;
}

// Where the keys and the click take the viewer from slide.
std::vector<ButtonCondAction> SteeringActions(const TimingPlan& plan, uint32_t slide, bool loop,
                                              const std::vector<bool>& playOn) {
    auto goTo = [&](uint32_t target) { return GoToSlide(plan, target, playOn); };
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

// What a click on a link does: opens its address in a new window, or goes
// where the keys go (nowhere past the last slide of a movie that does not
// loop, nor before the first). No keys: those stay the viewer's button's.
std::vector<ButtonCondAction> LinkActions(const SlideLink& link, const TimingPlan& plan, bool loop,
                                          const std::vector<bool>& playOn) {
    const uint32_t last = plan.slideCount - 1;
    std::optional<uint32_t> target;
    Bytes actions;
    switch (link.kind) {
        case LinkKind::Address:
            AppendActionGetUrl(actions, link.address, "_blank");
            break;
        case LinkKind::Slide:
            target = link.targetSlide;
            break;
        case LinkKind::Next:
            if (link.slide < last || loop) target = link.slide < last ? link.slide + 1 : 0;
            break;
        case LinkKind::Previous:
            if (link.slide > 0) target = link.slide - 1;
            break;
        case LinkKind::First:
            target = 0;
            break;
        case LinkKind::Last:
            target = last;
            break;
    }
    if (target) actions = GoToSlide(plan, *target, playOn);
    if (actions.empty()) return {};
    return {{kCondOverDownToOverUp, std::move(actions)}};
}

// The buttons of the slides' links: each an invisible button whose hit area
// is the link's rectangle where its slide sits on the stage, placed with
// its slide and removed with it.
class LinkButtons {
public:
    LinkButtons(const std::vector<SlideLink>& links, size_t slideCount, uint16_t firstId)
        : bySlide_(slideCount), nextId_(firstId) {
        for (const SlideLink& link : links) bySlide_.at(link.slide).push_back(&link);
    }

    // Appends to a slide's first frame: the links of the slide before
    // removed, the slide's own defined and placed (placed: where the slide
    // sits, twips), and, where the movie took the hand off its buttons,
    // actions that give each link its hand back.
    void Append(Bytes& tags, Bytes& actions, uint32_t slide, const Rect& placed, bool handBack, const TimingPlan& plan,
                bool loop, const std::vector<bool>& playOn) {
        if (slide > 0)
            for (size_t k = 0; k < bySlide_[slide - 1].size(); ++k)
                AppendRemoveObject2(tags, static_cast<uint16_t>(kFirstLinkDepth + k));
        const auto& links = bySlide_[slide];
        for (size_t k = 0; k < links.size(); ++k) {
            const SlideLink& link = *links[k];
            auto at = [](int32_t origin, int32_t length, double part) {
                return origin + static_cast<int32_t>(std::lround(part * length));
            };
            const int32_t left = at(placed.x, placed.width, link.left), top = at(placed.y, placed.height, link.top);
            // At least a twip: an area too small to see is still there.
            const int32_t width = std::max(1, at(placed.x, placed.width, link.right) - left);
            const int32_t height = std::max(1, at(placed.y, placed.height, link.bottom) - top);
            const uint16_t shapeId = nextId_++, buttonId = nextId_++;
            AppendDefineSolidShapeTwips(tags, shapeId, width, height);
            AppendDefineButton2(tags, buttonId, shapeId, LinkActions(link, plan, loop, playOn), left, top);
            Placement placement;
            placement.depth = static_cast<uint16_t>(kFirstLinkDepth + k);
            placement.characterId = buttonId;
            placement.name = LinkName(k);
            AppendPlacement(tags, placement);
            if (handBack) {
                AppendActionPushString(actions, placement.name);
                actions.push_back(kActionGetVariable);
                AppendActionPushStringAndBoolean(actions, "useHandCursor", true);
                actions.push_back(kActionSetMember);
            }
        }
    }

private:
    std::vector<std::vector<const SlideLink*>> bySlide_;
    uint16_t nextId_;
};

// The _root variable that holds the frame intervals a slide still stays.
const char kHoldVariable[] = "hold";

// What the timer sprite does in each of its frames, that is once every frame
// interval, playing or not: counts the slide's hold down and, at 0, plays the
// movie on. It acts on the movie's own timeline ("/"), whose variable the
// slide's last frame sets.
Bytes CountDownActions() {
    Bytes play{kActionPlay};
    Bytes count;  // hold - 1, and play at 0
    AppendActionPushString(count, kHoldVariable);
    AppendActionPushString(count, kHoldVariable);
    count.push_back(kActionGetVariable);
    count.push_back(kActionDecrement);
    count.push_back(kActionSetVariable);
    AppendActionPushString(count, kHoldVariable);
    count.push_back(kActionGetVariable);
    AppendActionPushInteger(count, 0);
    count.push_back(kActionGreater);
    AppendActionIf(count, static_cast<int16_t>(play.size()));
    count.insert(count.end(), play.begin(), play.end());

    Bytes actions;
    AppendActionSetTarget(actions, "/");
    // Nothing unless a slide is holding: hold > 0.
    AppendActionPushString(actions, kHoldVariable);
    actions.push_back(kActionGetVariable);
    AppendActionPushInteger(actions, 0);
    actions.push_back(kActionGreater);
    actions.push_back(kActionNot);
    AppendActionIf(actions, static_cast<int16_t>(count.size()));
    actions.insert(actions.end(), count.begin(), count.end());
    AppendActionSetTarget(actions, "");
    return actions;
}

struct ShownSlide {
    uint16_t shapeId = 0;
    Rect rect;  // where it sits on the stage, twips
};

// The frames of one slide in a movie with transitions: its transition's
// frames over the slide before, then the frame that shows it alone at
// kHomeDepth, stops the movie and sets how long it holds.
class TransitionFrames {
public:
    TransitionFrames(const TransitionPlan& plan, const EncodeOptions& options, int32_t stageWidth, int32_t stageHeight,
                     uint16_t stageShapeId)
        : plan_(plan), options_(options), stageShapeId_(stageShapeId) {
        geometry_.stageWidth = stageWidth;
        geometry_.stageHeight = stageHeight;
        const uint32_t slides = plan.timeline.slideCount;
        // A count only where some slide holds for more than its frame and then plays on.
        for (uint32_t slide = 0; slide < slides && !options.manual; ++slide)
            counting_ = counting_ || (plan.holds[slide] >= 2 && (slide + 1 < slides || options.loop));
    }

    // Whether the movie needs the timer sprite.
    bool Counting() const { return counting_; }

    // Per slide: whether the viewer's goto must play on. It must not where
    // the slide's first frame is also the frame that stops: GotoFrame stops
    // there already, and the frame's own actions set its hold.
    std::vector<bool> PlayOn() const {
        std::vector<bool> playOn;
        for (uint32_t slide = 0; slide < plan_.timeline.slideCount; ++slide)
            playOn.push_back(plan_.steps[slide] > 1 || !Stops(slide));
        return playOn;
    }

    // Appends the slide's frames; `steering` goes into its first frame (the
    // button and label), `firstActions` into that frame's actions.
    void Append(Bytes& tags, uint32_t slide, const ShownSlide& previous, const ShownSlide& current,
                const Bytes& steering, Bytes firstActions) {
        const uint32_t steps = plan_.steps[slide];
        const Transition& transition = options_.transitions[slide];
        geometry_.oldSlide = previous.rect;
        geometry_.newSlide = current.rect;
        // What is on the stage besides the holding slide: nothing between transitions.
        std::vector<Layer> shown;
        if (slide > 0) {
            Layer old;
            old.depth = kHomeDepth;
            old.x = previous.rect.x;
            old.y = previous.rect.y;
            shown.push_back(old);
        }
        for (uint32_t step = 1; step <= steps; ++step) {
            if (step == 1) tags.insert(tags.end(), steering.begin(), steering.end());
            if (step < steps) {
                const auto layers = TransitionLayers(transition, static_cast<double>(step) / steps, geometry_);
                for (const Layer& layer : shown)
                    if (std::none_of(layers.begin(), layers.end(),
                                     [&](const Layer& other) { return other.depth == layer.depth; }))
                        AppendRemoveObject2(tags, layer.depth);
                for (const Layer& layer : layers) {
                    const auto before = std::find_if(shown.begin(), shown.end(),
                                                     [&](const Layer& other) { return other.depth == layer.depth; });
                    if (before != shown.end() && *before == layer) continue;
                    Placement placement;
                    placement.depth = layer.depth;
                    placement.move = before != shown.end();
                    if (!placement.move) {
                        placement.characterId = layer.role == LayerRole::NewSlide ? current.shapeId : stageShapeId_;
                        placement.clipDepth = layer.clipDepth;
                    }
                    placement.x = layer.x;
                    placement.y = layer.y;
                    placement.scaleX = layer.scaleX;
                    placement.scaleY = layer.scaleY;
                    placement.tinted = layer.Tinted() || (placement.move && before->Tinted());
                    placement.colour = layer.colour;
                    placement.alpha = layer.alpha;
                    AppendPlacement(tags, placement);
                }
                shown = layers;
            } else {
                // The slide alone: what the transition placed goes, the slide
                // takes the old one's place, afresh (no colour transform left).
                for (const Layer& layer : shown) AppendRemoveObject2(tags, layer.depth);
                Placement placement;
                placement.depth = kHomeDepth;
                placement.characterId = current.shapeId;
                placement.x = current.rect.x;
                placement.y = current.rect.y;
                AppendPlacement(tags, placement);
            }
            Bytes actions = step == 1 ? std::move(firstActions) : Bytes{};
            std::optional<uint32_t> hold;
            if (step == steps && Stops(slide)) {
                actions.push_back(kActionStop);
                // In every interval the timer's frame runs before the movie's
                // (so Ruffle runs them, newest clip first): from a count of
                // holds - 1 set here it reaches 0 that many intervals later,
                // and the movie moves on in the interval after: holds in all.
                if (counting_) hold = IsLastHeld(slide) ? 0 : plan_.holds[slide] - 1;
            }
            // A slide the viewer went to ends any count still running.
            if (step == 1 && counting_ && !hold) hold = 0;
            if (hold) {
                AppendActionPushStringAndInteger(actions, kHoldVariable, static_cast<int32_t>(*hold));
                actions.push_back(kActionSetVariable);
            }
            if (!actions.empty()) AppendDoAction(tags, actions);
            AppendShowFrame(tags);
        }
    }

private:
    // The last slide of a movie that stops there.
    bool IsLastHeld(uint32_t slide) const { return slide + 1 == plan_.timeline.slideCount && !options_.loop; }
    // Whether the slide's last frame stops the movie.
    bool Stops(uint32_t slide) const { return options_.manual || IsLastHeld(slide) || plan_.holds[slide] >= 2; }

    const TransitionPlan& plan_;
    const EncodeOptions& options_;
    const uint16_t stageShapeId_;
    TransitionGeometry geometry_;
    bool counting_ = false;
};

}  // namespace

std::string LinkName(size_t link) { return "link" + std::to_string(link + 1); }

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

    if (!options.transitions.empty() && options.transitions.size() != images.size())
        return Failure(std::to_string(options.transitions.size()) + " transitions for " +
                       std::to_string(images.size()) + " images; give one per image");
    if (!options.links.empty()) {
        std::string error;
        if (!CheckLinkSlides(options.links, images.size(), error)) return Failure("links: " + error);
        // Each link's hit area and button come after every other character id.
        const size_t firstLinkId = 3 * images.size() + 3;
        if (firstLinkId + 2 * options.links.size() > 0x10000)
            return Failure("too many links: a movie of " + std::to_string(images.size()) + " slides holds at most " +
                           std::to_string(firstLinkId < 0x10000 ? (0x10000 - firstLinkId) / 2 : 0));
    }

    const uint32_t slideCount = static_cast<uint32_t>(std::min<size_t>(images.size(), 0xFFFFFFFFu));
    // Cuts only make the movie as it always was.
    const bool transitions = AnyTransitionMoves(options.transitions);
    TimingResult timing;
    TransitionTimingResult transitionTiming;
    std::string shortened;
    if (transitions) {
        std::vector<double> times, seconds;
        if (timed)
            times = ownTimes ? options.slideSeconds : std::vector<double>(slideCount, 1 / options.slidesPerSecond);
        for (const Transition& transition : options.transitions)
            seconds.push_back(transition.Moves() ? transition.seconds : 0);
        transitionTiming = PlanTransitionTiming(times, seconds);
        timing = TimingResult{transitionTiming.ok, transitionTiming.plan.timeline, transitionTiming.error,
                              transitionTiming.missed};
        shortened = ShortenedTransitionsText(transitionTiming.shortenedTo);
    } else if (!timed && slideCount > kMaxFrames)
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
    std::string notice = MissedSlidesText(timing.missed);
    if (!shortened.empty()) notice = notice.empty() ? shortened : notice + "; " + shortened;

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

    // The stage-sized rectangle: the buttons' hit area, and in a movie with
    // transitions also its clip layers and the black of a fade through black.
    const uint16_t stageShapeId = static_cast<uint16_t>(2 * images.size() + 1);
    // After the buttons' ids.
    const uint16_t timerId = static_cast<uint16_t>(stageShapeId + 1 + images.size());
    LinkButtons linkButtons(options.links, images.size(), static_cast<uint16_t>(timerId + 1));
    TransitionFrames transitionFrames(transitionTiming.plan, options, stageWidth * kTwipsPerPixel,
                                      stageHeight * kTwipsPerPixel, stageShapeId);
    const std::vector<bool> playOn =
        transitions ? transitionFrames.PlayOn() : std::vector<bool>(images.size(), !options.manual);
    ShownSlide previous;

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
        const bool last = slide + 1 == images.size();
        if (transitions) {
            if (slide == 0) {
                AppendDefineSolidShape(tags, stageShapeId, stageWidth, stageHeight);
                if (transitionFrames.Counting()) {
                    // Placed before the first frame's actions run: from then
                    // on it counts before the movie's frames in every interval.
                    AppendDefineSprite(tags, timerId, {CountDownActions(), CountDownActions()});
                    Placement timer;
                    timer.depth = kTimerDepth;
                    timer.characterId = timerId;
                    AppendPlacement(tags, timer);
                }
            }
            Bytes steering, firstActions;
            if (steer) {
                const uint16_t buttonId = static_cast<uint16_t>(stageShapeId + 1 + slide);
                AppendDefineButton2(steering, buttonId, stageShapeId,
                                    SteeringActions(plan, static_cast<uint32_t>(slide), options.loop, playOn));
                if (slide > 0) AppendRemoveObject2(steering, kSteeringDepth);
                AppendPlaceObject2(steering, kSteeringDepth, buttonId, 0, 0, false);
                AppendFrameLabel(steering, SlideLabel(slide));
                if (slide == 0) firstActions = ArrowOverButtons();
            }
            const ShownSlide current{shapeId,
                                     Rect{x, y, size.shown.width * kTwipsPerPixel, size.shown.height * kTwipsPerPixel}};
            linkButtons.Append(steering, firstActions, static_cast<uint32_t>(slide), current.rect, steer, plan,
                               options.loop, playOn);
            transitionFrames.Append(tags, static_cast<uint32_t>(slide), previous, current, steering,
                                    std::move(firstActions));
            previous = current;
            if (last) AppendEnd(tags);
            if (!swf.Write(tags)) return writeFailed();
            continue;
        }
        AppendPlaceObject2(tags, kSlideDepth, shapeId, x, y, slide > 0);
        Bytes actions;
        if (steer) {
            // The slide's own button, with the slide's own targets: no variables,
            // nothing that could go out of step with the frame shown.
            const uint16_t hitShapeId = static_cast<uint16_t>(2 * images.size() + 1);
            const uint16_t buttonId = static_cast<uint16_t>(hitShapeId + 1 + slide);
            if (slide == 0) AppendDefineSolidShape(tags, hitShapeId, stageWidth, stageHeight);
            AppendDefineButton2(tags, buttonId, hitShapeId,
                                SteeringActions(plan, static_cast<uint32_t>(slide), options.loop, playOn));
            if (slide > 0) AppendRemoveObject2(tags, kButtonDepth);
            AppendPlaceObject2(tags, kButtonDepth, buttonId, 0, 0, false);
            AppendFrameLabel(tags, SlideLabel(slide));
            if (slide == 0) actions = ArrowOverButtons();
        }
        const Rect placed{x, y, size.shown.width * kTwipsPerPixel, size.shown.height * kTwipsPerPixel};
        linkButtons.Append(tags, actions, static_cast<uint32_t>(slide), placed, steer, plan, options.loop, playOn);
        if (options.manual) actions.push_back(kActionStop);
        if (!actions.empty()) AppendDoAction(tags, actions);
        const uint32_t frames = plan.FirstFrameOfSlide(static_cast<uint32_t>(slide + 1)) -
                                plan.FirstFrameOfSlide(static_cast<uint32_t>(slide));
        for (uint32_t frame = 0; frame < frames; ++frame) {
            if (last && frame + 1 == frames && !options.loop && !options.manual) AppendDoActionStop(tags);
            AppendShowFrame(tags);
        }
        if (last) AppendEnd(tags);
        if (!swf.Write(tags)) return writeFailed();
    }

    if (!swf.Finish() || !movie.Commit()) return writeFailed();
    return EncodeResult{true, {}, notice};
}

}  // namespace swfenc
