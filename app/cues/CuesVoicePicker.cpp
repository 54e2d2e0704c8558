/*
 * Shows a caption and a two-entry box, and keeps the choice as one bool that is true for the
 * generated voice. A pick by the user updates the bool and then emits generateChanged, while
 * setGenerate updates the bool and the box silently.
 */
#include "cues/CuesVoicePicker.h"

#include "cues/CueStyle.h"

#include <QComboBox>
#include <QHBoxLayout>

CuesVoicePicker::CuesVoicePicker(bool generate, QWidget* parent)
    : QWidget(parent)
    , m_generate(generate)
    , m_picker(new QComboBox)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(CueStyle::label(QStringLiteral("AbleSet Cues voice"), TextStyle::caption, CueStyle::secondary(this)));
    // The entry's data holds the bool that the handler reads back. The order matters too: index 0
    // must stay the generated voice, because the constructor and setGenerate select by index.
    m_picker->addItem(QStringLiteral("Generate (AbleSet voice)"), true);
    m_picker->addItem(QStringLiteral("This family's recordings"), false);
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_picker->setToolTip(QStringLiteral("Generate: the AbleSet Cues plugin speaks every cue in its own voice. This family's recordings: "
                                        "they're copied into the project's AbleSet/Cues/Custom folder so the plugin uses that voice; any "
                                        "phrase without a recording falls back to the generated voice."));
    m_picker->setCurrentIndex(generate ? 0 : 1);
    // The activated signal comes from the user's choice and not from setCurrentIndex, so
    // setGenerate can't echo back as a change. Picking the current entry again still emits.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        m_generate = m_picker->itemData(index).toBool();
        emit generateChanged(m_generate);
    });
    row->addWidget(m_picker);
    row->addStretch(1);
}

void CuesVoicePicker::setGenerate(bool generate)
{
    m_generate = generate;
    m_picker->setCurrentIndex(generate ? 0 : 1);
}
