#pragma once
// Option label callbacks and disabled-option predicates of the data-source lists that stand for
// the engine monitor's six aux inputs and the eight analog inputs: those options carry the names
// the pilot configured and cannot be reached while their input is not in use.

// DataBoxChoices: options 8 to 13 are aux inputs 1 to 6, 46 to 53 analog inputs 1 to 8. The label
// is "Data: %s" with the function's name, or the user name while the function is 4 "Aux"; no
// label (the static one) while the function is 0.
const wchar_t* pfdDataSourceLabel(int index, int value, wchar_t* buffer);
// An aux option while its function is 0; an analog option unless its function is 6 and its aux
// function is not 0.
int isPfdDataSourceUnavailable(int index, int value);

// The engine lists, whose aux options start at Base (11 bar graphs, 16 split boxes, 38 dial
// sources): six aux inputs, then eight analog inputs. An option is usable only while its input is
// a user-named aux (aux function 4; analog: function 6 and aux function 4), and is then labelled
// with that name.
template <int Base>
const wchar_t* auxInputOptionLabel(int index, int value, wchar_t* buffer);
template <int Base>
int isAuxInputOptionUnavailable(int index, int value);

extern template const wchar_t* auxInputOptionLabel<11>(int, int, wchar_t*);
extern template const wchar_t* auxInputOptionLabel<16>(int, int, wchar_t*);
extern template const wchar_t* auxInputOptionLabel<38>(int, int, wchar_t*);
extern template int isAuxInputOptionUnavailable<11>(int, int);
extern template int isAuxInputOptionUnavailable<16>(int, int);
extern template int isAuxInputOptionUnavailable<38>(int, int);

class OptionList;
// DataBoxChoices (78 options: the data-field numbers of the data boxes) with its callbacks.
OptionList* makeDataBoxChoices();
