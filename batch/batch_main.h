#pragma once

namespace AppBatch {

// Steps 1 to 3 with the closing pause; what the AppBatch executable runs once its
// QGuiApplication exists. Always 0: failures are reported, not signalled.
int run_main();

} // namespace AppBatch
