#pragma once

#include <functional>
#include <vector>

#include "core/panel.h"

class QLabel;
class QWidget;

namespace velmora {

// The parameter panel on the main window, built from the table of controls.
// It reads the controls into a snapshot for the core and writes a snapshot
// back; each slider's value label follows every change of its value.
class PanelView {
public:
    explicit PanelView(QWidget* form);

    PanelSnapshot snapshot() const;
    // Sets the controls as the user would: the listener hears each change.
    void apply(const PanelSnapshot& panel);
    // Shows a panel the editor put on; the listener hears nothing of it.
    void show(const PanelSnapshot& panel);

    // The label `checksumm` that building and decoding a message write.
    QLabel* checksumLabel() const { return checksumLabel_; }

    // Called after every change of a control's value, whoever made it.
    void setChangeListener(std::function<void(const ControlSpec&)> listener) { listener_ = std::move(listener); }
    // The controls in the order the keyboard's Tab walks them: the bank, the
    // modulator column, the carrier column, the global group, the unknown group.
    std::vector<QWidget*> tabOrder() const;

private:
    struct BoundControl {
        const ControlSpec* spec;
        QWidget* widget;
    };

    void buildControl(const ControlSpec& spec);
    void buildCaptions();

    QWidget* form_;
    std::vector<BoundControl> controls_;
    QLabel* checksumLabel_ = nullptr;
    std::function<void(const ControlSpec&)> listener_;
    bool showing_ = false;  // the controls follow a panel shown, not the user
};

}  // namespace velmora
