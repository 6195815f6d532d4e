#pragma once
// The Morphing menu's commands: the wizard dialog opens its previewed
// result in a new window; the quick items change the active image in place.
class QAction;
class TCommandContext;

namespace commands {

// The quick items, as the tags of their rows.
enum TQuickMorph : int { QuickClose, QuickDilate, QuickErode, QuickOpen, QuickOutline };

void MorphWizardItemClick(TCommandContext& form, QAction& sender);
// One step of the tagged operation on the active image, in place.
void QuickMorphItemClick(TCommandContext& form, QAction& sender);

}  // namespace commands
