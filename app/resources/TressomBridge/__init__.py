# Live loads a control surface by calling create_instance of its package.
from . import TressomBridge as _bridge


def create_instance(c_instance):
    return _bridge.TressomBridge(c_instance)
