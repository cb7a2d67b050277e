// The baseline of bench_startupmemory and bench_exchangestall: a plain Qt Widgets window and nothing else (this program
// links Qt Widgets alone). It shows an empty window of the size given, and once the window's first frame has been
// painted it prints "painted" and waits to be ended, so that its start-up time and resident memory can be read from
// outside. With "text" it shows one line of Korean text too: what the platform's fonts (a Hangul face, shaping) add to
// any window with text.
//
// Run: plainwindow WIDTHxHEIGHT [text]

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class Window : public QWidget
{
public:
    bool event(QEvent* event) override
    {
        const bool handled = QWidget::event(event);
        // Told once the paint (the children's too) has been handed to the window system, not when it is asked for.
        if (event->type() == QEvent::Paint && !_told) {
            _told = true;
            QTimer::singleShot(0, this, [] {
                std::printf("painted\n");
                std::fflush(stdout);
            });
        }
        return handled;
    }

private:
    bool _told = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList size = app.arguments().value(1).split(QLatin1Char('x'));
    Window window;
    window.resize(size.value(0).toInt() > 0 ? size.value(0).toInt() : 1366,
                  size.value(1).toInt() > 0 ? size.value(1).toInt() : 768);
    window.setWindowTitle(QStringLiteral("plain"));
    if (app.arguments().value(2) == QLatin1String("text"))
        (new QLabel(QStringLiteral("조이라 매니저: 시리얼 번호를 입력하세요"), &window))->move(24, 24);
    window.show();
    return app.exec();
}
