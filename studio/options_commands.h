// The program options command: shows the options dialog with the stored engine
// defaults and the e-mail values the program holds, writes the defaults on OK and
// keeps the e-mail values whatever the answer (they are written when the program ends).
#pragma once

#include <QObject>

class TReelcraftForm;
class TPropertiesForm;

class TOptionsCommands : public QObject {
  Q_OBJECT
public:
  explicit TOptionsCommands(TReelcraftForm& form);

  void ProgramOptionsActionExecute();

private:
  TReelcraftForm& form_;
};

// The options dialog, created once with the other dialogs.
extern TPropertiesForm* PropertiesForm;
