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

using M = ZelkModel;
using D = const UserDefaults;
using Setting = ZelkModel::Setting;
template <class T>
using Setter = void (ZelkModel::*)(const T&);
template <class T>
using Getter = const T& (ZelkModel::*)() const;

// A folder: read when stored, removed when there is none.
Setting folderSetting(const QString& key, Setter<std::optional<QString>> set, Getter<std::optional<QString>> get)
{
    return { key, Form::text, [key, set](M& m, D& d) { if (auto v = d.stringValue(key)) (m.*set)(*v); },
        [key, get](M& m, UserDefaults& d) { writeFolder(d, key, (m.*get)()); } };
}

// A flag read when stored; its default otherwise.
Setting flagSetting(const QString& key, Setter<bool> set, Getter<bool> get)
{
    return { key, Form::boolean, [key, set](M& m, D& d) { if (auto v = d.boolValue(key)) (m.*set)(*v); },
        [key, get](M& m, UserDefaults& d) { d.setBool(key, (m.*get)()); } };
}

// A flag that is off unless stored on.
Setting offFlagSetting(const QString& key, Setter<bool> set, Getter<bool> get)
{
    return { key, Form::boolean, [key, set](M& m, D& d) { (m.*set)(d.boolValue(key).value_or(false)); },
        [key, get](M& m, UserDefaults& d) { d.setBool(key, (m.*get)()); } };
}

// A flag whose initial value is read elsewhere.
Setting writtenFlagSetting(const QString& key, Getter<bool> get)
{
    return { key, Form::boolean, nullptr, [key, get](M& m, UserDefaults& d) { d.setBool(key, (m.*get)()); } };
}

Setting textListSetting(const QString& key, Setter<QStringList> set, Getter<QStringList> get)
{
    return { key, Form::textList, [key, set](M& m, D& d) { if (auto v = d.stringListValue(key)) (m.*set)(*v); },
        [key, get](M& m, UserDefaults& d) { d.setStringList(key, (m.*get)()); } };
}

// A JSON object of one value kind, read only when it decodes whole.
template <class T, class Decode, class Encode>
Setting jsonObjectSetting(const QString& key, Setter<QMap<QString, T>> set, Getter<QMap<QString, T>> get, Decode decode, Encode encode)
{
    return { key, Form::data, [key, set, decode](M& m, D& d) { if (auto v = jsonMap<T>(d, key, decode)) (m.*set)(*v); },
        [key, get, encode](M& m, UserDefaults& d) { d.setData(key, tressom::json::objectBytes((m.*get)(), encode)); } };
}

// An output, read when stored in a form it reads.
Setting outputSetting(const QString& key, Setter<AudioOutput> set, Getter<AudioOutput> get)
{
    return { key, Form::text,
        [key, set](M& m, D& d) {
            if (auto v = d.stringValue(key))
                if (auto output = AudioOutput::fromRawValue(*v))
                    (m.*set)(*output);
        },
        [key, get](M& m, UserDefaults& d) { d.setString(key, (m.*get)().rawValue()); } };
}

// A start-up step that is no key of its own.
Setting stepSetting(void (ZelkModel::*step)())
{
    return { QString(), Form::step, [step](M& m, D&) { (m.*step)(); }, nullptr };
}

Setting liveVersionSetting()
{
    return { QStringLiteral("liveVersion"), Form::text,
        [](M& m, D& d) {
            if (auto v = d.stringValue(QStringLiteral("liveVersion")))
                if (auto version = LiveVersions::fromRawValue(*v))
                    m.setLiveVersion(*version);
        },
        [](M& m, UserDefaults& d) {
            d.setString(QStringLiteral("liveVersion"), m.liveVersion() == LiveVersion::live12 ? QStringLiteral("live12") : QStringLiteral("live11"));
        } };
}

Setting setBaseSetting()
{
    return { QStringLiteral("setBase"), Form::text,
        [](M& m, D& d) {
            if (auto v = d.stringValue(QStringLiteral("setBase")))
                if (auto base = M::setBaseFromRawValue(*v))
                    m.setSetBase(*base);
        },
        [](M& m, UserDefaults& d) { d.setString(QStringLiteral("setBase"), M::rawValue(m.setBase())); } };
}

Setting defaultGapBarsSetting(void (ZelkModel::*assign)(int64_t))
{
    return { QStringLiteral("defaultGapBars"), Form::integer,
        [assign](M& m, D& d) {
            if (auto v = d.integerValue(QStringLiteral("defaultGapBars")))
                (m.*assign)(std::max<int64_t>(0, *v));
        },
        [](M& m, UserDefaults& d) { d.setInteger(QStringLiteral("defaultGapBars"), m.defaultGapBars()); } };
}

// The stored order first, then the built-in categories it lacks.
Setting familyOrderSetting()
{
    return { QStringLiteral("familyOrderPref"), Form::textList,
        [](M& m, D& d) {
            const std::optional<QStringList> stored = d.stringListValue(QStringLiteral("familyOrderPref"));
            if (!stored || stored->isEmpty())
                return;
            QStringList merged;
            for (const QString& name : *stored)
                if (!merged.contains(name))
                    merged.append(name);
            for (const QString& name : M::builtInCategories())
                if (!merged.contains(name))
                    merged.append(name);
            m.setFamilyOrderPref(merged);
        },
        [](M& m, UserDefaults& d) { d.setStringList(QStringLiteral("familyOrderPref"), m.familyOrderPref()); } };
}

// Without a stored order, the built-in one; then names that differ only in letter case become one.
Setting trackOrderStep()
{
    return { QString(), Form::step,
        [](M& m, D&) {
            if (m.trackOrder().isEmpty())
                m.setTrackOrder(m.builtInTrackOrder());
            m.normalizeTrackOrder();
        },
        nullptr };
}

Setting keepSeparateSetting()
{
    return { QStringLiteral("keepSeparate"), Form::textList,
        [](M& m, D& d) {
            if (auto v = d.stringListValue(QStringLiteral("keepSeparate")))
                m.setKeepSeparate(QSet<QString>(v->begin(), v->end()));
        },
        [](M& m, UserDefaults& d) {
            QStringList names = m.keepSeparate().values();
            names.sort();
            d.setStringList(QStringLiteral("keepSeparate"), names);
        } };
}

Setting outputCountSetting()
{
    return { QStringLiteral("outputCount"), Form::integer,
        [](M& m, D& d) {
            const std::optional<int64_t> v = d.integerValue(QStringLiteral("outputCount"));
            if (v && (*v == 8 || *v == 16 || *v == 32 || *v == 64 || *v == 128))
                m.setOutputCount(*v);
        },
        [](M& m, UserDefaults& d) { d.setInteger(QStringLiteral("outputCount"), m.outputCount()); } };
}

// The sound settings come from the sound library, which is watched from then on.
Setting soundSettingsStep()
{
    return { QString(), Form::step,
        [](M& m, D&) {
            m.loadSoundSettings();
            m.startSoundWatcher();
        },
        nullptr };
}

Setting clickDefaultSetting()
{
    return { QStringLiteral("clickDefault"), Form::text,
        [](M& m, D& d) {
            const std::optional<QString> v = d.stringValue(QStringLiteral("clickDefault"));
            if (v == QStringLiteral("audio"))
                m.setClickDefault(M::Source::audio);
            else if (v == QStringLiteral("midi"))
                m.setClickDefault(M::Source::midi);
        },
        [](M& m, UserDefaults& d) {
            d.setString(QStringLiteral("clickDefault"), m.clickDefault() == M::Source::midi ? QStringLiteral("midi") : QStringLiteral("audio"));
        } };
}

} // namespace

const std::vector<ZelkModel::Setting>& ZelkModel::settings()
{
    using M = ZelkModel;
    using tressom::json::toFlag;
    using tressom::json::toInteger;
    using tressom::json::toText;
    static const std::vector<Setting> table {
        folderSetting(QStringLiteral("songsFolder"), &M::setSongsFolder, &M::songsFolder),
        folderSetting(QStringLiteral("outputFolder"), &M::setOutputFolder, &M::outputFolder),
        folderSetting(QStringLiteral("templateFolder"), &M::setTemplateFolder, &M::templateFolder),
        flagSetting(QStringLiteral("asProject"), &M::setAsProject, &M::asProject),
        writtenFlagSetting(QStringLiteral("hasCreatedSet"), &M::hasCreatedSet),
        liveVersionSetting(),
        offFlagSetting(QStringLiteral("useAUPitchTranspose"), &M::setUseAUPitchTranspose, &M::useAUPitchTranspose),
        offFlagSetting(QStringLiteral("preserveColors"), &M::setPreserveColors, &M::preserveColors),
        setBaseSetting(),
        flagSetting(QStringLiteral("keepLocatorNames"), &M::setKeepLocatorNames, &M::keepLocatorNames),
        // The places you play ("returnDefaults", "activeReturnDefault").
        stepSetting(&M::readReturnDefaults),
        flagSetting(QStringLiteral("templateSharesTracks"), &M::setTemplateSharesTracks, &M::templateSharesTracks),
        defaultGapBarsSetting(&M::assignDefaultGapBars),
        // The own template ("ownSetTemplate"), applied only while its file exists.
        stepSetting(&M::applyStoredOwnTemplate),
        writtenFlagSetting(QStringLiteral("titles.tags"), &M::tagsInTitles),
        offFlagSetting(QStringLiteral("collapseToOneGroup"), &M::setCollapseToOneGroup, &M::collapseToOneGroup),
        familyOrderSetting(),
        jsonObjectSetting<bool>(QStringLiteral("noShiftByName"), &M::setNoShiftByName, &M::noShiftByName, toFlag,
            [](bool b) { return QJsonValue(b); }),
        jsonObjectSetting<int64_t>(QStringLiteral("nameColorDefault"), &M::setNameColorDefault, &M::nameColorDefault, toInteger,
            [](int64_t i) { return QJsonValue(qint64(i)); }),
        jsonObjectSetting<QString>(QStringLiteral("trackGroupAssign"), &M::setTrackGroupAssign, &M::trackGroupAssign, toText,
            [](const QString& s) { return QJsonValue(s); }),
        textListSetting(QStringLiteral("memberOrderPref"), &M::setMemberOrderPref, &M::memberOrderPref),
        textListSetting(QStringLiteral("trackOrder"), &M::setTrackOrder, &M::trackOrder),
        textListSetting(QStringLiteral("controlOrder"), &M::setControlOrder, &M::controlOrder),
        trackOrderStep(),
        keepSeparateSetting(),
        outputCountSetting(),
        outputSetting(QStringLiteral("stemsOutput"), &M::setStemsOutput, &M::stemsOutput),
        outputSetting(QStringLiteral("clickOutput"), &M::setClickOutput, &M::clickOutput),
        outputSetting(QStringLiteral("guideOutput"), &M::setGuideOutput, &M::guideOutput),
        soundSettingsStep(),
        clickDefaultSetting(),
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
