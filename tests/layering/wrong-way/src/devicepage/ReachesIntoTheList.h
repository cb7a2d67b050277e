// A device page that reaches into the list: the folder check must refuse it.
#include "devices/DeviceListModel.h"
