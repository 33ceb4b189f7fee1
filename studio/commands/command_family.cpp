#include "command_family.h"

#include <QAction>
#include <QWidget>

#include "message_boxes.h"
#include "studio_actions.h"

TCommandFamily::TCommandFamily(const TCommandContext& context)
    : QObject(context.DialogParent), context_(context) {}

void TCommandFamily::OnCommand(const char* actionName, std::function<void()> handler) {
  QAction* action = context_.Actions[actionName];
  if (!action) return;
  connect(action, &QAction::triggered, this, [this, handler = std::move(handler)] { Run(handler); });
}

void TCommandFamily::Run(const std::function<void()>& command) const {
  RunShowingErrors(context_.DialogParent, command);
}
