// The list reaching into a dialog of the device page: the folder check must refuse it.
#include "devicepage/NicknameDialog.h"
