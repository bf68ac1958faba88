#pragma once

// CONTRACT HEADER: the public interface the controller and the CLI rely on.
// The engine owner may add members (and private helpers) but must keep these.

#include "engineerror.h"
#include "model/options.h"

#include <QUrl>

#include <memory>
#include <optional>

namespace Norvane {

class FFmpegRunner;

// How urgently a child runs: measurements of added files yield the CPU to a
// batch (nice 10); a batch's passes run at normal priority.
enum class RunPriority { userInitiated, utility };

// The engine's front: one file through both loudnorm passes, the cancel of
// the batch's running child, and the intake loudness measurement.
class ProcessService
{
public:
    explicit ProcessService(std::shared_ptr<FFmpegRunner> runner = {});
    // Terminates and reaps every child still running.
    ~ProcessService();

    ProcessService(const ProcessService &) = delete;
    ProcessService &operator=(const ProcessService &) = delete;

    // The one instance the application uses; created on first use.
    static ProcessService &shared();

    // Blocks for both passes; returns the written file or the runner's error.
    Outcome<QUrl> process(const QUrl &inputURL, SceneKind scene, bool classicalAddSpace,
                          ReverbRoomType classicalRoomType, ReverbAmount classicalReverbAmount,
                          const std::optional<CustomOptions> &customOptions, ExportFormat exportFormat,
                          std::optional<qint64> inputSampleRate, const QUrl &outputDir);

    // Ends the child of the process() call running now (never a
    // measurement's); that call fails with -999. Any thread.
    void cancelCurrent();

    // Integrated loudness of the whole input, or no value when the run failed.
    std::optional<double> measureIntegratedLufs(const QUrl &inputURL,
                                                RunPriority priority = RunPriority::utility);

    FFmpegRunner &runner();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace Norvane
