#pragma once
// A text field that shows the start of its text while it has no focus. A field made with its
// text, or left after typing, keeps the cursor at the end and so shows the tail of a text
// longer than itself: "Plate Room | EQ Eight" would read "e Room | EQ Eight".
class QLineEdit;

namespace FieldStart {

// Puts the cursor at the start now and each time an edit of the field ends; focus the program
// gives the field puts it back at the end.
void keep(QLineEdit* field);

} // namespace FieldStart
