#include "TDXPlayProtocol.h"

#include <QList>

namespace TDXPlayProtocol {

QString CutName(const QString& name)
{
    // Counted in code points, so a character outside the basic plane is
    // kept or dropped whole.
    const QList<uint> points = name.toUcs4();
    if (points.size() <= MaxName)
        return name;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), MaxName);
}

} // namespace TDXPlayProtocol
