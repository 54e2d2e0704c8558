#pragma once
// The compact return pickers of the Track Rules sheet: where one track name, or every track of
// a category, goes at the active place you play. Without an active place with returns they show
// nothing. Every choice is written into the active place at once.
#include <QComboBox>

class ZelkModel;

class PlaceReturnPicker : public QComboBox {
    Q_OBJECT
public:
    // The chosen return position, none for the first option.
    std::optional<int64_t> value() const;
    // The first option's text.
    QString noneText() const { return count() ? itemText(0) : QString(); }
    // Chooses as a user would: none, or a return position.
    void choose(std::optional<int64_t> position);

protected:
    explicit PlaceReturnPicker(ZelkModel& model, QWidget* parent);
    void refresh();
    virtual QString firstOption() const = 0;
    virtual std::optional<int64_t> current() const = 0;
    virtual QString tooltip() const = 0;
    virtual void write(std::optional<int64_t> position) = 0;

    ZelkModel& m_model;
};

class TrackReturnPicker : public PlaceReturnPicker {
    Q_OBJECT
public:
    TrackReturnPicker(ZelkModel& model, QString name, QWidget* parent = nullptr);

protected:
    QString firstOption() const override;
    std::optional<int64_t> current() const override;
    QString tooltip() const override;
    void write(std::optional<int64_t> position) override;

private:
    QString m_name;
};

class GroupReturnPicker : public PlaceReturnPicker {
    Q_OBJECT
public:
    GroupReturnPicker(ZelkModel& model, QString category, QWidget* parent = nullptr);

protected:
    QString firstOption() const override;
    std::optional<int64_t> current() const override;
    QString tooltip() const override;
    void write(std::optional<int64_t> position) override;

private:
    QString m_category;
};
