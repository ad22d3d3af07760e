// A stand-in for the part of a Flash player a slideshow's timeline needs,
// to play the movies jpeg2swf writes, read back by the tests' SWF reader.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "swf_reader.h"
#include "transitions.h"

namespace enctest {

// The slide shapes (those filled with a bitmap), in slide order.
inline std::vector<int> SlideShapes(const SwfMovie& movie) {
    std::vector<int> shapes;
    for (const auto& [id, shape] : movie.shapes)
        if (shape.bitmapId != 0) shapes.push_back(id);
    return shapes;
}

// Per frame, the slide it belongs to: the latest slide on the stage (during
// a transition the one coming in).
inline std::vector<int> SlideOfFrames(const SwfMovie& movie) {
    const auto shapes = SlideShapes(movie);
    std::vector<int> slides;
    for (const auto& display : movie.frameDisplays) {
        int slide = -1;
        for (const auto& [depth, shown] : display) {
            const auto at = std::find(shapes.begin(), shapes.end(), shown.characterId);
            if (at != shapes.end()) slide = std::max(slide, static_cast<int>(at - shapes.begin()));
        }
        slides.push_back(slide);
    }
    return slides;
}

// The part of a Flash player a slideshow's timeline needs: frames played one
// per interval, frame actions, the timer sprite, and the button on the stage
// answering keys and clicks. As Ruffle does (measured), in every interval the sprite's
// frame runs before the movie's own frame, and the actions of both run after
// the frames, in that order; a sprite placed in a frame runs its first frame
// at once, its actions before those of the frame (which come after the
// placement). GotoFrame stops the timeline; the target frame's actions run
// after the actions that asked for it.
class TimelinePlayer {
public:
    explicit TimelinePlayer(const SwfMovie& movie) : movie_(movie) {
        if (movie.sprites.size() > 1) throw std::runtime_error("more than one sprite");
        if (!movie.sprites.empty()) sprite_ = &movie.sprites.begin()->second;
    }

    // One frame interval.
    void Tick() {
        Queue queue;
        if (spriteFrame_ >= 0 && spritePlaying_) {
            spriteFrame_ = (spriteFrame_ + 1) % sprite_->frameCount;
            QueueSpriteFrame(queue);
        }
        if (playing_) Enter(frame_ + 1 == static_cast<int>(movie_.frameDisplays.size()) ? 0 : frame_ + 1, queue);
        RunQueue(queue);
    }
    int Frame() const { return frame_; }
    bool Playing() const { return playing_; }

    // A key as the viewer's button on the stage answers it.
    void Press(int key) {
        Answer(SteeringDepth(), [&](const SwfCondAction& condAction) { return condAction.Key() == key; });
    }
    // A click released over the button at depth (the viewer's button: a
    // click on the slide anywhere else).
    void Click(int depth) {
        Answer(depth, [](const SwfCondAction& condAction) { return condAction.Transitions() & kOverDownToOverUp; });
    }
    // Where the viewer's button is: above the slide, in a movie with or without transitions.
    int SteeringDepth() const {
        const auto& display = movie_.frameDisplays.at(frame_);
        for (int depth : {static_cast<int>(swfenc::kSteeringDepth), 2}) {
            const auto at = display.find(depth);
            if (at != display.end() && movie_.buttons.count(at->second.characterId)) return depth;
        }
        throw std::runtime_error("no button on the stage");
    }
    // The addresses the movie asked the browser to open, and where: {url, window}.
    const std::vector<std::pair<std::string, std::string>>& Opened() const { return opened_; }

private:
    static constexpr int kOverDownToOverUp = 0x08;

    void Answer(int depth, const std::function<bool(const SwfCondAction&)>& matches) {
        const auto& display = movie_.frameDisplays.at(frame_);
        const auto at = display.find(depth);
        if (at == display.end() || !movie_.buttons.count(at->second.characterId))
            throw std::runtime_error("no button at depth " + std::to_string(depth));
        Queue queue;
        for (const auto& condAction : movie_.buttons.at(at->second.characterId).condActions)
            if (matches(condAction)) Run(condAction.actions, false, queue);
        RunQueue(queue);
    }

    // Strings are the movie's own, seen in place: five hours of intervals run quickly.
    using Value = std::variant<std::monostate, double, std::string_view, bool>;
    using Variables = std::map<std::string, Value, std::less<>>;
    struct Queued {
        const SwfActions* actions;
        bool sprite;
    };
    using Queue = std::vector<Queued>;

    void Enter(int frame, Queue& queue) {
        frame_ = frame;
        bool spriteThere = false;
        for (const auto& [depth, shown] : movie_.frameDisplays.at(frame))
            spriteThere = spriteThere || (sprite_ && shown.characterId == sprite_->id);
        if (!spriteThere) {
            spriteFrame_ = -1;
        } else if (spriteFrame_ < 0) {
            spriteFrame_ = 0;
            spritePlaying_ = true;
            QueueSpriteFrame(queue);
        }
        const auto actions = movie_.frameActions.find(frame);
        if (actions != movie_.frameActions.end())
            for (const SwfActions& list : actions->second) queue.push_back({&list, false});
    }
    void QueueSpriteFrame(Queue& queue) {
        const auto actions = sprite_->frameActions.find(spriteFrame_);
        if (actions != sprite_->frameActions.end())
            for (const SwfActions& list : actions->second) queue.push_back({&list, true});
    }
    void RunQueue(Queue& queue) {
        for (size_t k = 0; k < queue.size(); ++k) Run(*queue[k].actions, queue[k].sprite, queue);
    }

    static double Number(const Value& value) {
        if (auto number = std::get_if<double>(&value)) return *number;
        if (auto boolean = std::get_if<bool>(&value)) return *boolean ? 1 : 0;
        return std::nan("");  // undefined, and strings these movies never count with
    }
    static bool Truth(const Value& value) {
        if (auto boolean = std::get_if<bool>(&value)) return *boolean;
        const double number = Number(value);
        return number == number && number != 0;
    }

    void Run(const SwfActions& actions, bool fromSprite, Queue& queue) {
        bool onSprite = fromSprite;
        std::vector<Value>& stack = stack_;
        stack.clear();
        auto pop = [&] {
            if (stack.empty()) throw std::runtime_error("pop from an empty stack");
            Value value = stack.back();
            stack.pop_back();
            return value;
        };
        auto variables = [&]() -> Variables& { return onSprite ? spriteVariables_ : rootVariables_; };
        // Byte offsets of the actions, for If.
        std::vector<size_t>& offsets = offsets_[&actions];
        if (offsets.empty()) {
            offsets.push_back(0);
            for (const SwfAction& action : actions)
                offsets.push_back(offsets.back() + (action.code >= 0x80 ? 3 + action.data.size() : 1));
        }
        for (size_t k = 0; k < actions.size(); ++k) {
            const SwfAction& action = actions[k];
            const auto& data = action.data;
            switch (action.code) {
                case 0x96:  // Push
                    for (size_t at = 0; at < data.size();) {
                        const uint8_t type = data[at++];
                        if (type == 0) {
                            const auto end = std::find(data.begin() + at, data.end(), 0);
                            stack.emplace_back(std::string_view(reinterpret_cast<const char*>(data.data()) + at,
                                                                static_cast<size_t>(end - data.begin()) - at));
                            at = end - data.begin() + 1;
                        } else if (type == 7) {
                            const int32_t value =
                                static_cast<int32_t>(data.at(at) | data.at(at + 1) << 8 | data.at(at + 2) << 16 |
                                                     static_cast<uint32_t>(data.at(at + 3)) << 24);
                            stack.emplace_back(static_cast<double>(value));
                            at += 4;
                        } else if (type == 5) {
                            stack.emplace_back(data.at(at++) != 0);
                        } else {
                            throw std::runtime_error("unexpected Push type " + std::to_string(type));
                        }
                    }
                    break;
                case 0x1C: {  // GetVariable
                    const std::string_view name = std::get<std::string_view>(pop());
                    const auto found = variables().find(name);
                    stack.push_back(found == variables().end() ? Value{} : found->second);
                    break;
                }
                case 0x1D: {  // SetVariable
                    Value value = pop();
                    const std::string_view name = std::get<std::string_view>(pop());
                    const auto found = variables().find(name);
                    if (found != variables().end())
                        found->second = value;
                    else
                        variables().emplace(std::string(name), value);
                    break;
                }
                case 0x4E:  // GetMember: the button's prototype; nothing the timeline needs
                    pop();
                    pop();
                    stack.emplace_back();
                    break;
                case 0x4F:  // SetMember
                    pop();
                    pop();
                    pop();
                    break;
                case 0x51:  // Decrement
                    stack.emplace_back(Number(pop()) - 1);
                    break;
                case 0x67: {  // Greater: the second value taken > the first
                    const double first = Number(pop()), second = Number(pop());
                    stack.emplace_back(second > first);
                    break;
                }
                case 0x12:  // Not
                    stack.emplace_back(!Truth(pop()));
                    break;
                case 0x9D: {  // If
                    const int16_t offset = static_cast<int16_t>(data.at(0) | data.at(1) << 8);
                    if (Truth(pop())) {
                        const size_t target = offsets[k + 1] + offset;
                        const auto at = std::find(offsets.begin(), offsets.end(), target);
                        if (at == offsets.end()) throw std::runtime_error("If jumps into an action");
                        k = static_cast<size_t>(at - offsets.begin()) - 1;
                    }
                    break;
                }
                case 0x8B: {  // SetTarget
                    const std::string target(data.begin(), std::find(data.begin(), data.end(), 0));
                    if (target == "/")
                        onSprite = false;
                    else if (target.empty())
                        onSprite = fromSprite;
                    else
                        throw std::runtime_error("SetTarget " + target);
                    break;
                }
                case 0x06:
                    (onSprite ? spritePlaying_ : playing_) = true;
                    break;
                case 0x07:
                    (onSprite ? spritePlaying_ : playing_) = false;
                    break;
                case 0x83: {  // GetURL: an address and a window, each a closed string
                    const auto end = std::find(data.begin(), data.end(), 0);
                    if (end == data.end() || data.back() != 0 || std::find(end + 1, data.end(), 0) != data.end() - 1)
                        throw std::runtime_error("GetURL is not two closed strings");
                    opened_.emplace_back(std::string(data.begin(), end), std::string(end + 1, data.end() - 1));
                    break;
                }
                case 0x81:  // GotoFrame: there, and stop
                    if (onSprite) throw std::runtime_error("GotoFrame in the sprite");
                    playing_ = false;
                    Enter(data.at(0) | data.at(1) << 8, queue);
                    break;
                default:
                    throw std::runtime_error("unexpected action " + std::to_string(action.code));
            }
        }
    }

    const SwfMovie& movie_;
    const enctest::SwfSprite* sprite_ = nullptr;
    int frame_ = -1;  // before the first interval, nothing is shown
    bool playing_ = true;
    int spriteFrame_ = -1;  // -1: not on the stage
    bool spritePlaying_ = true;
    Variables rootVariables_, spriteVariables_;
    std::vector<Value> stack_;
    std::map<const SwfActions*, std::vector<size_t>> offsets_;
    std::vector<std::pair<std::string, std::string>> opened_;
};

// One slide coming on the stage: which, and in which interval.
struct Arrival {
    int slide;
    long tick;
    bool operator==(const Arrival&) const = default;
};

inline std::string Describe(const std::vector<Arrival>& arrivals) {
    std::string text;
    for (const Arrival& a : arrivals)
        text += "slide " + std::to_string(a.slide + 1) + "@" + std::to_string(a.tick) + " ";
    return text;
}

// What the viewer does after an interval: a key, a click.
using ViewerAction = std::function<void(TimelinePlayer&)>;

// Plays `ticks` intervals of `player` (playing `movie`), doing what the
// viewer does after the given ones; the slides as they came. A slide shown
// from the viewer's action on counts as from that interval.
inline std::vector<Arrival> PlayTicks(TimelinePlayer& player, const SwfMovie& movie, long ticks,
                                      const std::map<long, ViewerAction>& actions = {}) {
    const auto slideOf = SlideOfFrames(movie);
    std::vector<Arrival> arrivals;
    auto note = [&](long tick) {
        const int slide = slideOf.at(player.Frame());
        if (arrivals.empty() || arrivals.back().slide != slide) arrivals.push_back({slide, tick});
    };
    for (long tick = 1; tick <= ticks; ++tick) {
        player.Tick();
        note(tick);
        const auto action = actions.find(tick);
        if (action != actions.end()) {
            action->second(player);
            note(tick);
        }
    }
    return arrivals;
}

}  // namespace enctest
