#pragma once

#include "host/font_query.h"
#include "host/method_table.h"

namespace host {

// "getFamilyNames" and "getCharSet": the installed font families and their character-set classes.
class FontRows {
  public:
    void addRows(MethodTable& table);

  private:
    FontQuery fonts_;
};

}  // namespace host
