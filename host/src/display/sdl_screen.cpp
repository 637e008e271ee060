// The window on a person's screen, through SDL2 (when the build has it).
#include "screen_backend.h"

#include <cstdlib>

#ifdef RZ_HAVE_SDL2
#include <SDL.h>
#endif

namespace host {

// Either variable counts only when set and not empty; an empty DISPLAY means no display.
bool displayAvailable()
{
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

#ifndef RZ_HAVE_SDL2

// Without SDL2 every call fails with a message, and the caller falls back to headless or refuses.
std::unique_ptr<ScreenBackend> openSdlScreen(const std::string&, int, std::string& error)
{
    error = "this build has no SDL2, so it cannot open a window";
    return nullptr;
}

#else

namespace {

// Return and keypad Enter both give Enter; every unlisted key gives Other, which maps to no
// action.
HostKey hostKey(SDL_Keycode k)
{
    switch (k) {
    case SDLK_F1: return HostKey::F1;
    case SDLK_F2: return HostKey::F2;
    case SDLK_F3: return HostKey::F3;
    case SDLK_F4: return HostKey::F4;
    case SDLK_F5: return HostKey::F5;
    case SDLK_PAGEUP: return HostKey::PageUp;
    case SDLK_PAGEDOWN: return HostKey::PageDown;
    case SDLK_UP: return HostKey::Up;
    case SDLK_DOWN: return HostKey::Down;
    case SDLK_z: return HostKey::Z;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return HostKey::Enter;
    case SDLK_F12: return HostKey::F12;
    default: return HostKey::Other;
    }
}

// Owns the window, renderer and streaming texture. open must succeed before anything else is used;
// hide and the destructor release them in reverse order of creation.
class SdlScreen final : public ScreenBackend {
public:
    SdlScreen(int scale) : scale_(scale) {}
    ~SdlScreen() override
    {
        // Each pointer is checked because a failed open may have stopped partway, and hide may
        // already have released them.
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }

    bool open(const std::string& title, std::string& error)
    {
        // Keeps SDL from installing its own SIGINT and SIGTERM handlers, so the window loop's
        // handlers stay in charge.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // "0" chooses nearest-pixel scaling, so each screen pixel becomes a sharp scale-by-scale
        // block.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // nearest
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            error = std::string("cannot start SDL video: ") + SDL_GetError();
            return false;
        }
        // A private event type that wake pushes to cut short a pump's wait.
        wakeEvent_ = SDL_RegisterEvents(1);
        // The window fits the screen plus the bezel strip, both multiplied by scale: at scale 2
        // every screen pixel takes 2 by 2 window pixels.
        window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                   kScreenWidth * scale_, (kScreenHeight + kBezelStripHeight) * scale_, SDL_WINDOW_SHOWN);
        if (!window_) {
            error = std::string("cannot open the window: ") + SDL_GetError();
            return false;
        }
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (!renderer_) {
            error = std::string("cannot draw in the window: ") + SDL_GetError();
            return false;
        }
        // With the render scale set, show draws in unscaled screen coordinates.
        SDL_RenderSetScale(renderer_, static_cast<float>(scale_), static_cast<float>(scale_));
        // The texture holds only the screen; the bezel strip is drawn as filled rectangles.
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                     kScreenHeight);
        if (!texture_) {
            error = std::string("cannot make the window's picture: ") + SDL_GetError();
            return false;
        }
        return true;
    }

    void show(const FrameView& screen, const bool (&held)[kBezelControlCount]) override
    {
        // After hide the pointers are null, so show does nothing.
        if (!window_) return;
        // The pitch is in bytes: stridePixels times the size of a pixel, so frames with rows wider
        // than the screen still upload correctly.
        SDL_UpdateTexture(texture_, nullptr, screen.pixels, screen.stridePixels * static_cast<int>(sizeof(Pixel32)));
        SDL_SetRenderDrawColor(renderer_, 0x30, 0x30, 0x30, 0xFF);
        SDL_RenderClear(renderer_);
        const SDL_Rect dst{0, 0, kScreenWidth, kScreenHeight};
        SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
        for (int i = 0; i < kBezelControlCount; ++i) {
            const Rect r = bezelControlRect(static_cast<BezelControl>(i));
            const SDL_Rect sr{r.left, r.top, r.width(), r.height()};
            const bool knob = isKnob(static_cast<BezelControl>(i));
            // A held control is lit at 0xE0; idle knobs are 0x70 and idle keys 0x90, on the 0x30
            // background.
            const Uint8 v = held[i] ? 0xE0 : (knob ? 0x70 : 0x90);
            SDL_SetRenderDrawColor(renderer_, v, v, v, 0xFF);
            SDL_RenderFillRect(renderer_, &sr);
        }
        SDL_RenderPresent(renderer_);
    }

    void pump(std::uint32_t waitMs, std::vector<InputEvent>& out) override
    {
        SDL_Event e;
        // With waitMs 0 it only polls; otherwise it blocks up to waitMs for a first event, then
        // drains the rest without waiting.
        bool got = waitMs > 0 ? SDL_WaitEventTimeout(&e, static_cast<int>(waitMs)) != 0 : SDL_PollEvent(&e) != 0;
        while (got) {
            translate(e, out);
            got = SDL_PollEvent(&e) != 0;
        }
    }

    // SDL_PushEvent may be called from any thread, which is what lets other threads wake the loop.
    void wake() override
    {
        SDL_Event e{};
        e.type = wakeEvent_;
        SDL_PushEvent(&e);
    }

    // Only the drawing objects go; the video subsystem stays up so pump can keep draining events
    // until the loop quits.
    void hide() override
    {
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        texture_ = nullptr;
        renderer_ = nullptr;
        window_ = nullptr;
    }

private:
    // Adds at most one InputEvent per SDL event; unknown events return before the push and add
    // nothing.
    void translate(const SDL_Event& e, std::vector<InputEvent>& out)
    {
        InputEvent ev;
        using K = InputEvent::Kind;
        switch (e.type) {
        // SDL_QUIT follows the window's own close event; the close is handled once, from that.
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            ev.kind = K::Key;
            ev.key = hostKey(e.key.keysym.sym);
            ev.down = e.type == SDL_KEYDOWN;
            ev.repeat = e.key.repeat != 0;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Only the left button acts.
            if (e.button.button != SDL_BUTTON_LEFT) return;
            ev.kind = e.type == SDL_MOUSEBUTTONDOWN ? K::MouseDown : K::MouseUp;
            // Divides back to screen pixels: at scale 3, window x 150 becomes 50.
            ev.x = e.button.x / scale_;
            ev.y = e.button.y / scale_;
            break;
        case SDL_MOUSEWHEEL: {
            int mx = 0, my = 0;
            // Wheel events carry no position, so the current pointer position picks the knob under
            // it.
            SDL_GetMouseState(&mx, &my);
            ev.kind = K::Wheel;
            ev.x = mx / scale_;
            ev.y = my / scale_;
            // Flipped devices report y reversed; negating keeps + meaning away from the person.
            ev.wheel = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
            break;
        }
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_CLOSE: ev.kind = K::CloseRequest; break;
            case SDL_WINDOWEVENT_FOCUS_LOST: ev.kind = K::FocusLost; break;
            case SDL_WINDOWEVENT_EXPOSED:
            // A resize, like an exposure, only asks the loop to show the screen again.
            case SDL_WINDOWEVENT_SIZE_CHANGED: ev.kind = K::Exposed; break;
            default: return;
            }
            break;
        default:
            // wakeEvent_ is known only at run time, so it cannot be a case label.
            if (e.type == wakeEvent_) {
                ev.kind = K::Wake;
                break;
            }
            return;
        }
        out.push_back(ev);
    }

    int scale_;
    Uint32 wakeEvent_ = 0;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
};

}  // namespace

// On a failed open the partly opened object is destroyed here, releasing whatever open made.
std::unique_ptr<ScreenBackend> openSdlScreen(const std::string& title, int scale, std::string& error)
{
    auto s = std::make_unique<SdlScreen>(scale);
    if (!s->open(title, error)) return nullptr;
    return s;
}

#endif

}  // namespace host
