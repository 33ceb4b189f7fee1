#include "text3d_commands.h"

#include <QAction>

#include "designer_host.h"
#include "gl_text_form.h"
#include "option_dialogs.h"
#include "studio_actions.h"
#include "studio_session.h"

namespace {

// The designer's view of the main window: the session's document and selected frame,
// the play commands for stepping.
class TSessionDesignerHost : public TDesignerHost {
public:
  TSessionDesignerHost(TStudioSession& session, TStudioActions& actions)
      : session_(session), actions_(actions) {}
  TGifDocument* Document() override { return session_.Document.get(); }
  int SelectedFrame() override { return session_.SelectedFrame; }
  // The designer says it is about to change the frame, then that it has: the change
  // is recorded as one command, undone to the copy taken before it.
  void MarkModified() override { before_ = session_.DocumentSnapshot(); }
  void FrameReplaced() override {
    session_.RecordEditMade(saveText_, std::move(before_), TDocumentChange::Frame(session_.SelectedFrame));
  }
  void PreviousFrame() override { actions_["PreviousFrameAction"]->trigger(); }
  void NextFrame() override { actions_["NextFrameAction"]->trigger(); }

private:
  TStudioSession& session_;
  TStudioActions& actions_;
  std::unique_ptr<TGifDocument> before_;
  const QString saveText_ = "3D Text";
};

}  // namespace

TText3DCommands::TText3DCommands(const TCommandContext& context)
    : TCommandFamily(context) {
  setObjectName("Text3DCommands");
  OnCommand("OpenGLDesignerAction", [this] { OpenGLDesignerActionExecute(); });
}

TText3DCommands::~TText3DCommands() = default;

void TText3DCommands::OpenGLDesignerActionExecute() {
  if (!dialogs_) dialogs_ = std::make_unique<TDesignerDialogs>(DialogParent());
  TSessionDesignerHost host(Session(), Actions());
  OpenTextDesigner(DialogParent(), host, *dialogs_);
}
