#pragma once

class QObject;
class QWidget;

// Windows open whole: once installed, every window and dialog shown for the first time grows to the size its
// layout asks for (its size hint) and to the width its title needs, within the screen's work area. A window that
// is already bigger keeps its size. The fitting lasts as long as `owner` does.
void InstallWindowFitting(QObject *owner);

// The width at which a window's title bar shows its whole title beside the bar's icon and buttons.
int TitleBarWidth(const QWidget *window);
