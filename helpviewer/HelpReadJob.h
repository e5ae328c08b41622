// One reading of a help file, run on a thread of its own so that the
// window goes on answering while it waits (up to some seconds for a
// damaged file): the reader process is run, its files taken in and indexed
// and the table of contents parsed there. The result comes back on the
// thread that made the job, through Finished().
#pragma once

#include "HelpChmFile.h"

#include <QObject>

#include <memory>
#include <thread>

// What a reading gives: the file (open, or with the reason it is not) and
// its table of contents.
struct THelpReading {
  THelpChmFile File;
  std::vector<THelpSitemapEntry> Contents;
};

class THelpReadJob : public QObject {
  Q_OBJECT
public:
  // Starts reading at once.
  THelpReadJob(const QString& helpFile, const QString& reader, const std::optional<THelpFileIdentity>& knownDamaged,
               QObject* parent = nullptr);
  // A reading still running is stopped (its reader killed) and waited for,
  // which takes no longer than the reader takes to die; Finished() is then
  // not emitted.
  ~THelpReadJob() override;

signals:
  void Finished(const std::shared_ptr<THelpReading>& reading);

private:
  int FCancel[2] = {-1, -1};
  std::jthread FThread;
};
