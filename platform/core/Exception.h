#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// The one error type the components raise. Game code never catches it: it
// travels to the application, which shows Message() in the error box.
class Exception : public std::exception
{
public:
    explicit Exception(const QString& message);

    const QString& Message() const { return FMessage; }
    const char* what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};
