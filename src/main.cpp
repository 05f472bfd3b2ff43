#include <QApplication>
#include <QMainWindow>

#include "framework/qt_text.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QLit("Quorvix"));
    window.resize(1024, 720);
    window.show();
    return app.exec();
}
