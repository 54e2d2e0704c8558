#pragma once
// A track's level in dB as text: shown with one decimal ("-∞" without one), committed on
// Return and on leaving the field; an unreadable or non-finite text sends nothing and shows the
// level again.
#include <QLineEdit>
#include <functional>
#include <optional>

class DbField : public QLineEdit {
    Q_OBJECT
public:
    DbField(std::optional<double> db, std::function<void(double)> onCommit, QWidget* parent = nullptr);

    void setDb(std::optional<double> db);
    void commit();

    static QString levelText(std::optional<double> db);
    // "+" and "dB" out, trimmed, then read whole in the C locale; finite numbers only.
    static std::optional<double> parse(const QString& text);

private:
    std::optional<double> m_db;
    std::function<void(double)> m_onCommit;
};
