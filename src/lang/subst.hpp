// Word substitution: quote stripping and $NAME / $(NAME) references.
#pragma once

#include <string>
#include <vector>

namespace mavok {

// Gives the WORD token's text its final form, in place. A word that holds no
// '$' and does not begin with a double quote is left untouched.
void substvars(std::string& text);

// The passes alone, on a word whose quotes are gone. `literal`, when given,
// has a flag for each byte of `text`: a '$' flagged was typed escaped, or
// came from a home directory, and is text, never a reference. It is kept in
// step with the text.
void substitute(std::string& text, std::vector<bool>* literal);

}  // namespace mavok
