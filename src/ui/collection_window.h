#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include "collection/voice_changes.h"
#include "collection/voice_collection.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableView;
class QTableWidget;

namespace velmora {

class CollectionFile;
class CollectionJobs;
class CollectionModel;
class VoiceCollection;
class VoiceChanges;
struct ImportReport;

// What the collection window asks the user through, so that tests can answer.
struct CollectionWindowSeams {
    // A yes-or-no question; empty for a message box.
    std::function<bool(const QString& question)> ask = {};
    // What the user picks in a file dialog (several files, one folder or one
    // file to write), nothing when they cancel; empty for the platform's dialogs.
    enum class Pick { FilesToImport, FolderToImport, FileToWrite, FolderToWrite, BundleToWrite, BundleToRead };
    std::function<QStringList(Pick pick)> choose = {};
    // A name the user types, nothing when they cancel; empty for an input dialog.
    // Asks for a name, `proposed` filled in; nothing when the user cancels.
    std::function<std::optional<QString>(const QString& prompt, const QString& proposed)> askName = {};
    std::function<void(const QString& text)> showMessage = {};
};

// The lasting voice collection: a table of every voice kept, searched as you
// type, sorted by name, date or origin, renamed in place, deleted with undo,
// duplicates shown and merged, imported from and exported to .syx files
// (with drag and drop), and a voice sent to the panel or to a bank.
class CollectionWindow : public QWidget {
    Q_OBJECT

public:
    CollectionWindow(CollectionFile& file, CollectionJobs& jobs, CollectionWindowSeams seams = {},
                     QWidget* parent = nullptr);
    ~CollectionWindow() override;

    bool hasCollection() const;
    const QString& databasePath() const { return databasePath_; }
    CollectionModel* model() const { return model_.get(); }
    bool importing() const;

    void importPaths(const QStringList& paths);
    // Hears every voice not heard yet, on a thread of its own, for "More Like
    // This" and the categories; started when the window opens and after an import.
    void startHearing();
    void stopHearing();
    bool hearing() const;
    // "More Like This" for a sound: the voices nearest to it, in a window of
    // their own; `except` is the row it came from.
    void showSimilarTo(const QByteArray& dump, const QString& what, std::optional<qint64> except = {});
    QTableWidget* similarList() const { return similarList_; }
    // The name and dump of the one row selected; nothing when none or several are.
    std::optional<std::pair<QString, QByteArray>> selectedVoice() const;
    // How the send that "Send to Bank" asked for ended, in its own window.
    void sendFinished(bool sent, const QString& status);
    void cancelImport();

public slots:
    // Stores a voice dump (72 bytes, F0 43 76 ... F7) under a name; origin is
    // "received", "randomized" or "edited". False when it cannot be kept.
    bool addVoice(const QByteArray& dump, const QString& name, const QString& origin);
    // A grown one, with how it was made and its parents' dumps and names.
    bool addGrownVoice(const QByteArray& dump, const QString& name, const QString& made,
                       const std::vector<QByteArray>& parentDumps, const QStringList& parentNames);

signals:
    // A double-click: the panel shows this voice.
    void decodeRequested(const QByteArray& dump);
    // "Send to Bank": the voice renumbered for `bank` (1 to 5), its checksum matching.
    void sendToBankRequested(const QByteArray& dump, int bank);
    // "More Like Panel": the main window answers with showSimilarTo(panel's dump).
    void similarToPanelRequested();
    // Every voice was heard for its sound.
    void hearingFinished();
    // The list of More Like This is up to date.
    void similarShown();
    // "Add from Panel": the main window answers with addVoice(panel's dump, name, "edited").
    void addFromPanelRequested(const QString& name);
    // "Compare...": two voices side by side; one row selected is compared with the panel (nothing for B).
    void compareRequested(const QString& nameA, const QByteArray& dumpA, const QString& nameB, const QByteArray& dumpB);
    // A bundle was written or read: what was done, or why not.
    void bundleFinished(const QString& said);
    void importFinished();
    // "Check Collection" ended: nothing found damaged, or what was.
    void checkFinished(bool sound);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Adds what `voice` makes (it may read the collection), telling the views; false when it cannot be kept.
    bool keep(const std::function<NewVoice()>& voice);
    void openCollection();
    void buildWindow();
    void bindJobs();
    void undoRemoval();
    QWidget* buildButtons();
    void enableCommands();
    void setStatus(const QString& text);
    void showMessage(const QString& text);
    bool ask(const QString& question);
    QStringList choose(CollectionWindowSeams::Pick pick);
    std::optional<QString> askName(const QString& prompt, const QString& proposed = {});
    QList<qint64> selectedIds() const;
    void removeVoices(const QList<qint64>& ids, const QString& what);
    void showImportReport(const ImportReport& report);

    // Commands, one a button.
    void importFiles();
    void importFolder();
    void exportFile();
    void exportSingleFiles();
    void deleteSelected();
    void mergeDuplicates();
    void sendToBank();
    void addFromPanel();
    void checkCollection();
    void moreLikeThis();
    void showSimilar(const QString& what, const QString& category, const QList<VoiceCollection::Similar>& nearest,
                     const QList<QByteArray>& dumps);
    void decodeRow(const QModelIndex& index);

public:
    // The owner's marks on the selected voices, each one step of Undo.
    void toggleFavourite();
    void rateSelected(int rating);
    void toggleHidden();
    void setShowHidden(bool shown);
    // The selected voice's parents and children, in a window of their own; walking to one lists it alone.
    void showFamily();
    void walkTo(qint64 id);
    QListWidget* familyList() const { return familyList_; }
    void compareSelected();
    // The whole collection to a bundle, and a bundle into it, on the collection's thread.
    void exportBundleFile();
    void importBundleFile();

private:
    QWidget* buildOwnerStrip();
    void markSelected(const MarksChange& change, const QString& what);
    void readBundle(const QString& file);
    void showBundleResult(const QString& said, bool changed);

    CollectionWindowSeams seams_;
    CollectionFile& file_;
    CollectionJobs& jobs_;
    QString databasePath_;
    QString openProblem_;  // why the collection file was refused, if it was
    VoiceCollection* collection_ = nullptr;  // the file's, on this thread
    std::unique_ptr<CollectionModel> model_;
    std::unique_ptr<VoiceChanges> removals_;
    QPushButton* undoButton_ = nullptr;
    QTemporaryDir dragFolder_;

    QLineEdit* search_ = nullptr;
    QCheckBox* duplicatesOnly_ = nullptr;
    QCheckBox* keepBroken_ = nullptr;
    QCheckBox* keepCopies_ = nullptr;
    QString sending_;  // what Send to Bank sent, until the keyboard link says how it went
    QString panelVoiceName_;  // the name of the voice this window last put on the panel
    QTableView* table_ = nullptr;
    QComboBox* bank_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QLabel* status_ = nullptr;
    QList<QPushButton*> commands_;
    QWidget* similarWindow_ = nullptr;
    QLabel* similarTitle_ = nullptr;
    QTableWidget* similarList_ = nullptr;
    QList<QByteArray> similarDumps_;
    QCheckBox* showHidden_ = nullptr;
    QComboBox* rating_ = nullptr;
    QWidget* familyWindow_ = nullptr;
    QListWidget* familyList_ = nullptr;
};

}  // namespace velmora
