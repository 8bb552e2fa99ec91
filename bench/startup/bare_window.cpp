// The yardstick of the window start-up bench: a bare Qt Widgets program of
// about the main window's size and controls, a 1000 x 600 window that paints
// its background and holds 150 buttons, and nothing else.
#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QWidget>

namespace {

class PaintedWindow final : public QWidget {
public:
    PaintedWindow() {
        setFixedSize(1000, 600);
        for (int i = 0; i < 150; ++i) {
            auto* button = new QPushButton(QString::number(i + 1), this);
            button->setGeometry(10 + (i % 15) * 65, 10 + (i / 15) * 58, 60, 50);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, width(), height());
        gradient.setColorAt(0, QColor(20, 24, 32));
        gradient.setColorAt(1, QColor(60, 70, 90));
        painter.fillRect(rect(), gradient);
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    PaintedWindow window;
    window.show();
    return app.exec();
}
