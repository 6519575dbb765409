#pragma once

#include <QPointer>
#include <QWidget>

// A fixed-size dialog-style main window. With an auto-size child the client
// area always has exactly that child's extent (the child lies at 0, 0), and
// the window keeps its top-left corner when the child changes size.
class TForm : public QWidget
{
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr);

    void SetAutoSizeChild(QWidget* child);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FitToChild();

    QPointer<QWidget> FAutoSizeChild;
};
