// The floor for the host benchmark: a bare Qt WebEngine window showing a small page, shown once
// the page has loaded (as the host is shown once the client has rendered).
#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

static const char* kPage =
    "<!doctype html><html><head><meta charset='utf-8'><title>bare</title></head>"
    "<body style='background:#0B0B0B;color:#eee'><h1>Bare Qt WebEngine</h1><p>A small page.</p>"
    "<script>document.body.appendChild(document.createTextNode(String(1 + 1)));</script>"
    "</body></html>";

int main(int argc, char** argv) {
  // As the host does: the engine wants it before the application object exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  const QColor background(0x0B, 0x0B, 0x0B);

  QWebEngineView view;
  view.setWindowTitle(QStringLiteral("Bare Qt WebEngine"));
  view.resize(1280, 800);
  QPalette palette = view.palette();
  palette.setColor(QPalette::Window, background);
  view.setPalette(palette);
  view.setAutoFillBackground(true);
  view.page()->setBackgroundColor(background);

  // Shown once, on the first finished load; the view stays hidden until then.
  QObject::connect(view.page(), &QWebEnginePage::loadFinished, &view, [&view](bool) {
    if (!view.isVisible()) view.show();
  });
  view.setHtml(QString::fromUtf8(kPage), QUrl(QStringLiteral("http://bare.localhost/")));
  return app.exec();
}
