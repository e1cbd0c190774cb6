#pragma once

// What an operator cannot read whole in a window: a label, button, combo, grid title or value, footer or window
// title whose text is cut at its control's edge. Each finding is one line, "window/control: text (needs N, has M)",
// so that a failing test names every cut text at once.
#include <QStringList>

#include <functional>

class QWidget;

// Runs `check` once on every page a user can bring up in `window`: the page shown, then each page of each page
// control (tab pages included) in turn, the pages within a page while it is shown. A window that closes itself
// meanwhile ends the walk.
void ForEachPage(QWidget *window, const std::function<void()> &check);

// The cut texts of the controls shown in `window`, on every page, its title included.
QStringList ClippedTexts(QWidget *window);

// The cut items of the drop-down lists of `window`'s combos (each opened in turn and closed again without choosing),
// on every page.
QStringList ClippedLists(QWidget *window);
