// The explanation the wizard shows above each step.
#pragma once

#include <QString>

namespace stowline {

// Empty for a step that has none.
QString WizardStepText(int step, int task, bool restoreFromArchive);

}  // namespace stowline
