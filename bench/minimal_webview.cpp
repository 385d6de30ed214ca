// The yardstick of the start-up benchmark: the least a Qt WebEngine window can do, one
// view showing one local page.
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

int main(int argc, char **argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QWebEngineView view;
    QObject::connect(view.page(), &QWebEnginePage::windowCloseRequested, &view, &QWidget::close);
    view.resize(1280, 800);
    view.load(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    view.showMaximized();
    return app.exec();
}
