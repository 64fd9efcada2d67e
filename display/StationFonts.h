#pragma once
// The fonts the screens were drawn for. Their label boxes are sized for Tahoma's metrics; Debian's
// fonts-wine ships a Tahoma made to them, outside the system's font folders, so the station loads
// it itself. "맑은 고딕" becomes Nanum Gothic (fonts-nanum).

#include <QString>

// Where fonts-wine installs its Tahoma (regular and bold).
inline constexpr const char* kWineFontDir = "/usr/share/wine/fonts";

// Loads Tahoma from `tahomaDir` and sets the substitutions; true when Tahoma itself is there.
// Without it the labels fall back to DejaVu Sans (wider: some are cut), said in one log line.
// Loading twice is harmless.
bool LoadStationFonts(const QString& tahomaDir = QString::fromLatin1(kWineFontDir));
