// A visual-style library for the tests: it answers as the test sets, draws with Qt's, and
// notes what was asked of it (handles opened and closed, parent backgrounds, edges).
#pragma once

#include <QRect>
#include <memory>
#include <vector>

#include "controls/visual_style_library.h"

namespace korvane::testing {

// Answers the theme queries from a State that belongs to the test and hands the drawing to the
// library made by MakeQtVisualStyleLibrary. The State is held by reference, so the test can change
// an answer or read the records while the object is in use, and the State must outlive it. Part,
// edge and parent background calls are noted before they are forwarded, in call order. Text
// drawing, content rectangles, the transparency query and the dialog texture go through without a
// record.
class FakeStyleLibrary : public TVisualStyleLibrary {
  public:
    struct State {
        bool themed = true;
        bool active = true;
        std::uint32_t properties = 7;
        std::uint32_t commonControls = 0x60000;
        int opened = 0;
        int closed = 0;
        // Each parent background drawn: the control and the rectangle.
        std::vector<std::pair<const QWidget*, QRect>> parentBackgrounds;
        // Each edge drawn: its rectangle, edge and flags.
        struct Edge {
            QRect rect;
            int edge;
            int flags;
        };
        std::vector<Edge> edges;
        // Each part drawn: its theme handle (class index + 1), part and state.
        struct Part {
            HTHEME theme;
            int part;
            int state;
            QRect rect;
        };
        std::vector<Part> parts;
    };
    explicit FakeStyleLibrary(State& s) : s_(s), qt_(MakeQtVisualStyleLibrary()) {}

    bool IsAppThemed() const override { return s_.themed; }
    bool IsThemeActive() const override { return s_.active; }
    std::uint32_t GetThemeAppProperties() const override { return s_.properties; }
    // Changes the test's own State, so the next GetThemeAppProperties returns these flags and the
    // test can read what was set.
    void SetThemeAppProperties(std::uint32_t f) override { s_.properties = f; }
    std::uint32_t CommonControlsVersion() const override { return s_.commonControls; }
    HTHEME OpenThemeData(QWidget* w, const QString& name) override {
        // Counted before the result is known, so an open that yields no handle counts too.
        ++s_.opened;
        return qt_->OpenThemeData(w, name);
    }
    // Only counted, not passed on to qt_. A test finds an unpaired open by comparing opened with
    // closed.
    void CloseThemeData(HTHEME) override { ++s_.closed; }
    void DrawThemeBackground(HTHEME t, QPainter& p, int part, int state, const QRect& r,
                             const QRect* clip) override {
        s_.parts.push_back({t, part, state, r});
        qt_->DrawThemeBackground(t, p, part, state, r, clip);
    }
    void DrawThemeText(HTHEME t, QPainter& p, int part, int state, const QString& text,
                       const QRect& r, int flags) override {
        qt_->DrawThemeText(t, p, part, state, text, r, flags);
    }
    QRect GetThemeBackgroundContentRect(HTHEME t, int part, int state, const QRect& b) override {
        return qt_->GetThemeBackgroundContentRect(t, part, state, b);
    }
    bool IsThemeBackgroundPartiallyTransparent(HTHEME t, int part, int state) override {
        return qt_->IsThemeBackgroundPartiallyTransparent(t, part, state);
    }
    void DrawThemeEdge(HTHEME t, QPainter& p, int part, int state, const QRect& r, int edge,
                       int flags, QRect* content) override {
        s_.edges.push_back({r, edge, flags});
        qt_->DrawThemeEdge(t, p, part, state, r, edge, flags, content);
    }
    void DrawThemeParentBackground(QWidget* c, QPainter& p, const QRect& r) override {
        // The control is kept as a bare pointer: compare its address, but do not follow it once
        // the widget may be gone.
        s_.parentBackgrounds.emplace_back(c, r);
        qt_->DrawThemeParentBackground(c, p, r);
    }
    void EnableThemeDialogTexture(QWidget* w, int flags) override {
        qt_->EnableThemeDialogTexture(w, flags);
    }

  private:
    State& s_;
    std::unique_ptr<TVisualStyleLibrary> qt_;
};

}  // namespace korvane::testing
