#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

#include <QByteArray>
#include <QByteArrayList>
#include <QObject>
#include <QString>

namespace orlinde {

class MainWindow;

// One window for all starts: the first start owns a name on the session bus, and every later
// start hands its command line to it and ends.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.orlinde.Orlinde.CommandLine")

public:
    enum class Role {
        first,       // owns the name; later starts arrive through the handler
        handedOver,  // the running program took the command line: end with status 0
        alone,       // no bus, or nobody answered in time: open a window of one's own
    };
    using Handler = std::function<void(const std::vector<QByteArray>& arguments,
                                       const std::filesystem::path& workingDirectory)>;

    static QString serviceName();  // the application id
    static QString objectPath();
    static constexpr std::chrono::milliseconds answerTimeout{1000};

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Claims the name, or else hands the command line to its owner.
    Role claimOrHandOver(const std::vector<QByteArray>& arguments,
                         const std::filesystem::path& workingDirectory,
                         std::chrono::milliseconds timeout = answerTimeout);
    // Receives the command lines of later starts; none is lost before it is set, since they
    // are delivered by the event loop.
    void setHandler(Handler handler) { handler_ = std::move(handler); }

public Q_SLOTS:
    // Called over the bus by a later start.
    void Open(const QByteArrayList& arguments, const QByteArray& workingDirectory);

private:
    Handler handler_;
    bool registered_ = false;
};

// What a later start asks of the running window: open it there and bring the window to the
// front.
void openInWindow(MainWindow& window, const std::vector<QByteArray>& arguments,
                  const std::filesystem::path& workingDirectory);

// The process's current folder as bytes; empty when it cannot be read.
std::filesystem::path currentFolder();

}  // namespace orlinde
