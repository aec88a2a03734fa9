// sorvaned: the engine program.
#include "qm_error.h"
#include "qm_pulse.h"
#include "qm_system.h"
#include "qm_trace.h"
#include "qm_version.h"
#include "sorv_application.h"
#include "sorv_main.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace sorvane;

// Questions of the engine as message boxes.
class MessageBoxPrompter : public Prompter {
public:
    QuestionAnswer Ask(const QString& text, const QString& caption, QuestionButtons buttons) override
    {
        QMessageBox box(QMessageBox::Question, caption, text);
        box.setTextFormat(Qt::PlainText);
        struct Choice {
            QMessageBox::StandardButton button;
            QuestionAnswer answer;
        };
        std::vector<Choice> choices;
        switch (buttons) {
        case MB_OKCANCEL: choices = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
        case MB_ABORTRETRYIGNORE:
            choices = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
            break;
        case MB_YESNOCANCEL: choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}}; break;
        case MB_YESNO: choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
        case MB_RETRYCANCEL: choices = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
        default: choices = {{QMessageBox::Ok, IDOK}}; break;
        }
        QMessageBox::StandardButtons set;
        for (const Choice& c : choices)
            set |= c.button;
        box.setStandardButtons(set);
        const int pressed = box.exec();
        for (const Choice& c : choices)
            if (pressed == c.button)
                return c.answer;
        return ID_NONE;
    }
};

// SIGTERM, SIGINT and SIGHUP reach the main loop through a pipe and end the
// engine the orderly way (settings saved).
int g_signalPipe[2] = {-1, -1};

void OnSignal(int number)
{
    const char byte = char(number);
    (void)!write(g_signalPipe[1], &byte, 1);
}

void CatchEndSignals()
{
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        sigaction(number, &action, nullptr);
}

// The counter title tables live for the whole run: loaded before anything
// else (names, then helps), freed after everything else (names, then helps).
struct PerformanceTitles {
    PerformanceTitles()
    {
        Discard(LoadPerformanceNamesCache(), "a failure is traced; names then read as empty");
        Discard(LoadPerformanceHelpsCache(), "a failure is traced; help texts then read as empty");
    }
    ~PerformanceTitles()
    {
        FreePerformanceNamesCache();
        FreePerformanceHelpsCache();
    }
    PerformanceTitles(const PerformanceTitles&) = delete;
    PerformanceTitles& operator=(const PerformanceTitles&) = delete;
};

} // namespace

int main(int argc, char** argv)
{
    const PerformanceTitles titles;
    const TraceScope trace(1, u"main():");
    Trace(1, u"main(): Sorvane v.%s", SORVANE_VERSION);
    // The engine's windows are small and repainted about once a second: their
    // pixels go over the X connection. Through a shared-memory segment Qt
    // must wait for the server (a round trip) before every paint, which costs
    // more than the bytes, and the segment stays mapped for nothing.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(argc, argv);
    PrepareApplication();

    SorvaneInputs inputs;
    if (ParseSorvaneInputs(app.arguments(), inputs) != _OK)
        return 1;
    MessageBoxPrompter prompter;
    SetPrompter(&prompter);
    CatchEndSignals();

    Trace(10, u"main(): creating TPULSE");
    int exitCode = 0;
    {
        TPULSE pulse(inputs, EngineFolders::ForExecutable(QCoreApplication::applicationFilePath()), EnginePlatform::Native());
        QSocketNotifier endSignals(g_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(&endSignals, &QSocketNotifier::activated, [&] {
            char byte;
            while (read(g_signalPipe[0], &byte, 1) > 0)
                Trace(1, u"main(): signal %d: shutting down", int(byte));
            QCoreApplication::quit();
        });
        // The loop's end (exit, signal, the session's end) closes the form
        // while every window still exists.
        QObject::connect(&app, &QCoreApplication::aboutToQuit, [&] { pulse.FormClose(); });
        QObject::connect(&app, &QGuiApplication::commitDataRequest, [&](QSessionManager&) { pulse.KERNEL_LogOffQuery(); });
        Discard(pulse.Launch(), "a launch out of order is asserted inside");
        Trace(10, u"main(): Application.Run");
        exitCode = app.exec();
        pulse.FormClose();
    }
    SetPrompter(nullptr);
    return exitCode;
}
