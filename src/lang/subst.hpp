// Word substitution: quote stripping and $NAME / $(NAME) references.
#pragma once

#include <string>

namespace mavok {

// Gives the WORD token's text its final form, in place. A word that holds no
// '$' and does not begin with a double quote is left untouched.
void substvars(std::string& text);

}  // namespace mavok
