#pragma once

class QApplication;

// The one look of the program: Fusion style, a light business palette and the 宋体 14-pixel
// font (drawn with an installed CJK serif face).
void ApplyAppStyle(QApplication &app);
