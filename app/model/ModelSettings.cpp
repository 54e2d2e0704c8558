// The model's settings in the user defaults: one table, in the order the start-up reads them
// back, with each key's stored form, its read rule and the write its change handler makes.
#include "model/ZelkModel.h"

#include "foundation/Json.h"
#include "foundation/UserDefaults.h"

using tressom::UserDefaults;

struct ZelkModel::Setting {
    enum class Form { boolean, integer, text, textList, data, step };
    // Empty for a start-up step that is no key of its own.
    QString key;
    Form form;
    // The read rule: assigns the stored value when it is of the right form and accepted.
    // Nothing for a key whose initial value is read elsewhere.
    std::function<void(ZelkModel&, const UserDefaults&)> read;
    // Writes the current value; nothing for a step.
    std::function<void(ZelkModel&, UserDefaults&)> write;
};

namespace {

using Form = ZelkModel::Setting::Form;

// A stored JSON object of one value kind; nothing when it is missing or does not decode whole.
template <class T, class Decode>
std::optional<QMap<QString, T>> jsonMap(const UserDefaults& d, const QString& key, Decode&& decode)
{
    const std::optional<QByteArray> data = d.dataValue(key);
    if (!data)
        return std::nullopt;
    return tressom::json::mapOf<T>(*data, decode);
}

void writeFolder(UserDefaults& d, const QString& key, const std::optional<QString>& folder)
{
    if (folder)
        d.setString(key, *folder);
    else
        d.remove(key);
}

} // namespace

const std::vector<ZelkModel::Setting>& ZelkModel::settings()
{
    using M = ZelkModel;
    using D = const UserDefaults;
    static const std::vector<Setting> table {
        { QStringLiteral("songsFolder"), Form::text,
            [](M& m, D& d) { if (auto v = d.stringValue(QStringLiteral("songsFolder"))) m.setSongsFolder(*v); },
            [](M& m, UserDefaults& d) { writeFolder(d, QStringLiteral("songsFolder"), m.songsFolder()); } },
        { QStringLiteral("outputFolder"), Form::text,
            [](M& m, D& d) { if (auto v = d.stringValue(QStringLiteral("outputFolder"))) m.setOutputFolder(*v); },
            [](M& m, UserDefaults& d) { writeFolder(d, QStringLiteral("outputFolder"), m.outputFolder()); } },
        { QStringLiteral("templateFolder"), Form::text,
            [](M& m, D& d) { if (auto v = d.stringValue(QStringLiteral("templateFolder"))) m.setTemplateFolder(*v); },
            [](M& m, UserDefaults& d) { writeFolder(d, QStringLiteral("templateFolder"), m.templateFolder()); } },
        { QStringLiteral("asProject"), Form::boolean,
            [](M& m, D& d) { if (auto v = d.boolValue(QStringLiteral("asProject"))) m.setAsProject(*v); },
            [](M& m, UserDefaults& d) { d.setBool(QStringLiteral("asProject"), m.asProject()); } },
        { QStringLiteral("hasCreatedSet"), Form::boolean, nullptr,
            [](M& m, UserDefaults& d) { d.setBool(QStringLiteral("hasCreatedSet"), m.hasCreatedSet()); } },
        { QStringLiteral("liveVersion"), Form::text,
            [](M& m, D& d) {
                if (auto v = d.stringValue(QStringLiteral("liveVersion")))
                    if (auto version = LiveVersions::fromRawValue(*v))
                        m.setLiveVersion(*version);
            },
            [](M& m, UserDefaults& d) {
                d.setString(QStringLiteral("liveVersion"), m.liveVersion() == LiveVersion::live12 ? QStringLiteral("live12") : QStringLiteral("live11"));
            } },
        { QStringLiteral("useAUPitchTranspose"), Form::boolean,
            [](M& m, D& d) { m.setUseAUPitchTranspose(d.boolValue(QStringLiteral("useAUPitchTranspose")).value_or(false)); },
            [](M& m, UserDefaults& d) { d.setBool(QStringLiteral("useAUPitchTranspose"), m.useAUPitchTranspose()); } },
        { QStringLiteral("preserveColors"), Form::boolean,
            [](M& m, D& d) { m.setPreserveColors(d.boolValue(QStringLiteral("preserveColors")).value_or(false)); },
            [](M& m, UserDefaults& d) { d.setBool(QStringLiteral("preserveColors"), m.preserveColors()); } },
        { QStringLiteral("setBase"), Form::text,
            [](M& m, D& d) {
                if (auto v = d.stringValue(QStringLiteral("setBase")))
                    if (auto base = setBaseFromRawValue(*v))
                        m.setSetBase(*base);
            },
            [](M& m, UserDefaults& d) { d.setString(QStringLiteral("setBase"), rawValue(m.setBase())); } },
        { QStringLiteral("keepLocatorNames"), Form::boolean,
            [](M& m, D& d) { if (auto v = d.boolValue(QStringLiteral("keepLocatorNames"))) m.setKeepLocatorNames(*v); },
            [](M& m, UserDefaults& d) { d.setBool(QStringLiteral("keepLocatorNames"), m.keepLocatorNames()); } },
        // The places you play ("returnDefaults", "activeReturnDefault").
        { QString(), Form::step, [](M& m, D&) { m.readReturnDefaults(); }, nullptr },
        { QStringLiteral("templateSharesTracks"), Form::boolean,
            [](M& m, D& d) { if (auto v = d.boolValue(QStringLiteral("templateSharesTracks"))) m.setTemplateSharesTracks(*v); },
            [](M& m, UserDefaults& d) { d.setBool(QStringLiteral("templateSharesTracks"), m.templateSharesTracks()); } },
        { QStringLiteral("defaultGapBars"), Form::integer,
            [](M& m, D& d) {
                if (auto v = d.integerValue(QStringLiteral("defaultGapBars")))
                    m.assignDefaultGapBars(std::max<int64_t>(0, *v));
            },
            [](M& m, UserDefaults& d) { d.setInteger(QStringLiteral("defaultGapBars"), m.defaultGapBars()); } },
        // The own template ("ownSetTemplate"), applied only while its file exists.
        { QString(), Form::step, [](M& m, D&) { m.applyStoredOwnTemplate(); }, nullptr },
        { QStringLiteral("titles.tags"), Form::boolean, nullptr,
            [](M& m, UserDefaults& d) { d.setBool(QStringLiteral("titles.tags"), m.tagsInTitles()); } },
        { QStringLiteral("collapseToOneGroup"), Form::boolean,
            [](M& m, D& d) { m.setCollapseToOneGroup(d.boolValue(QStringLiteral("collapseToOneGroup")).value_or(false)); },
            [](M& m, UserDefaults& d) { d.setBool(QStringLiteral("collapseToOneGroup"), m.collapseToOneGroup()); } },
        { QStringLiteral("familyOrderPref"), Form::textList,
            [](M& m, D& d) {
                const std::optional<QStringList> stored = d.stringListValue(QStringLiteral("familyOrderPref"));
                if (!stored || stored->isEmpty())
                    return;
                QStringList merged;
                for (const QString& name : *stored)
                    if (!merged.contains(name))
                        merged.append(name);
                for (const QString& name : builtInCategories())
                    if (!merged.contains(name))
                        merged.append(name);
                m.setFamilyOrderPref(merged);
            },
            [](M& m, UserDefaults& d) { d.setStringList(QStringLiteral("familyOrderPref"), m.familyOrderPref()); } },
        { QStringLiteral("noShiftByName"), Form::data,
            [](M& m, D& d) { if (auto v = jsonMap<bool>(d, QStringLiteral("noShiftByName"), tressom::json::toFlag)) m.setNoShiftByName(*v); },
            [](M& m, UserDefaults& d) {
                d.setData(QStringLiteral("noShiftByName"), tressom::json::objectBytes(m.noShiftByName(), [](bool b) { return QJsonValue(b); }));
            } },
        { QStringLiteral("nameColorDefault"), Form::data,
            [](M& m, D& d) {
                if (auto v = jsonMap<int64_t>(d, QStringLiteral("nameColorDefault"), tressom::json::toInteger))
                    m.setNameColorDefault(*v);
            },
            [](M& m, UserDefaults& d) {
                d.setData(QStringLiteral("nameColorDefault"), tressom::json::objectBytes(m.nameColorDefault(), [](int64_t i) { return QJsonValue(qint64(i)); }));
            } },
        { QStringLiteral("trackGroupAssign"), Form::data,
            [](M& m, D& d) { if (auto v = jsonMap<QString>(d, QStringLiteral("trackGroupAssign"), tressom::json::toText)) m.setTrackGroupAssign(*v); },
            [](M& m, UserDefaults& d) {
                d.setData(QStringLiteral("trackGroupAssign"), tressom::json::objectBytes(m.trackGroupAssign(), [](const QString& s) { return QJsonValue(s); }));
            } },
        { QStringLiteral("memberOrderPref"), Form::textList,
            [](M& m, D& d) { if (auto v = d.stringListValue(QStringLiteral("memberOrderPref"))) m.setMemberOrderPref(*v); },
            [](M& m, UserDefaults& d) { d.setStringList(QStringLiteral("memberOrderPref"), m.memberOrderPref()); } },
        { QStringLiteral("trackOrder"), Form::textList,
            [](M& m, D& d) { if (auto v = d.stringListValue(QStringLiteral("trackOrder"))) m.setTrackOrder(*v); },
            [](M& m, UserDefaults& d) { d.setStringList(QStringLiteral("trackOrder"), m.trackOrder()); } },
        { QStringLiteral("controlOrder"), Form::textList,
            [](M& m, D& d) { if (auto v = d.stringListValue(QStringLiteral("controlOrder"))) m.setControlOrder(*v); },
            [](M& m, UserDefaults& d) { d.setStringList(QStringLiteral("controlOrder"), m.controlOrder()); } },
        // Without a stored order, the built-in one; then names that differ only in letter case
        // become one.
        { QString(), Form::step,
            [](M& m, D&) {
                if (m.trackOrder().isEmpty())
                    m.setTrackOrder(m.builtInTrackOrder());
                m.normalizeTrackOrder();
            },
            nullptr },
        { QStringLiteral("keepSeparate"), Form::textList,
            [](M& m, D& d) {
                if (auto v = d.stringListValue(QStringLiteral("keepSeparate")))
                    m.setKeepSeparate(QSet<QString>(v->begin(), v->end()));
            },
            [](M& m, UserDefaults& d) {
                QStringList names = m.keepSeparate().values();
                names.sort();
                d.setStringList(QStringLiteral("keepSeparate"), names);
            } },
        { QStringLiteral("outputCount"), Form::integer,
            [](M& m, D& d) {
                const std::optional<int64_t> v = d.integerValue(QStringLiteral("outputCount"));
                if (v && (*v == 8 || *v == 16 || *v == 32 || *v == 64 || *v == 128))
                    m.setOutputCount(*v);
            },
            [](M& m, UserDefaults& d) { d.setInteger(QStringLiteral("outputCount"), m.outputCount()); } },
        { QStringLiteral("stemsOutput"), Form::text,
            [](M& m, D& d) {
                if (auto v = d.stringValue(QStringLiteral("stemsOutput")))
                    if (auto output = AudioOutput::fromRawValue(*v))
                        m.setStemsOutput(*output);
            },
            [](M& m, UserDefaults& d) { d.setString(QStringLiteral("stemsOutput"), m.stemsOutput().rawValue()); } },
        { QStringLiteral("clickOutput"), Form::text,
            [](M& m, D& d) {
                if (auto v = d.stringValue(QStringLiteral("clickOutput")))
                    if (auto output = AudioOutput::fromRawValue(*v))
                        m.setClickOutput(*output);
            },
            [](M& m, UserDefaults& d) { d.setString(QStringLiteral("clickOutput"), m.clickOutput().rawValue()); } },
        { QStringLiteral("guideOutput"), Form::text,
            [](M& m, D& d) {
                if (auto v = d.stringValue(QStringLiteral("guideOutput")))
                    if (auto output = AudioOutput::fromRawValue(*v))
                        m.setGuideOutput(*output);
            },
            [](M& m, UserDefaults& d) { d.setString(QStringLiteral("guideOutput"), m.guideOutput().rawValue()); } },
        // The sound settings come from the sound library, which is watched from then on.
        { QString(), Form::step,
            [](M& m, D&) {
                m.loadSoundSettings();
                m.startSoundWatcher();
            },
            nullptr },
        { QStringLiteral("clickDefault"), Form::text,
            [](M& m, D& d) {
                const std::optional<QString> v = d.stringValue(QStringLiteral("clickDefault"));
                if (v == QStringLiteral("audio"))
                    m.setClickDefault(Source::audio);
                else if (v == QStringLiteral("midi"))
                    m.setClickDefault(Source::midi);
            },
            [](M& m, UserDefaults& d) {
                d.setString(QStringLiteral("clickDefault"), m.clickDefault() == Source::midi ? QStringLiteral("midi") : QStringLiteral("audio"));
            } },
    };
    return table;
}

void ZelkModel::writeSetting(const QString& key)
{
    for (const Setting& s : settings())
        if (s.key == key && s.write) {
            s.write(*this, defaults());
            return;
        }
}

void ZelkModel::readSettings()
{
    const UserDefaults& d = defaults();
    for (const Setting& s : settings())
        if (s.read)
            s.read(*this, d);
}
