#pragma once

#include <QIcon>

// The program's icon: two cards, one face down and one face up.
QIcon PelmioIcon();
